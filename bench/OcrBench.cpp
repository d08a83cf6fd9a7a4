#include "BenchMain.h"

#include "Platform/TesseractRecognizer.h"
#include "Services/TextRecognitionService.h"

#include <QFont>
#include <QImage>
#include <QPainter>

using namespace pastrelo;

namespace {

// A 1280 x 200 screenshot-like image with two lines of text.
QImage twoLines()
{
    QImage image(1280, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(26);
    painter.setFont(font);
    painter.setPen(QColor(30, 30, 30));
    painter.drawText(40, 75, QStringLiteral("Quarterly report: revenue grew 12% while costs fell by 3% in Q3."));
    painter.drawText(40, 140, QStringLiteral("See the appendix for the full breakdown per region and product."));
    return image;
}

int repetitions()
{
    return bench::smokeMode() ? 1 : 9;
}

// A fresh engine each time: loading the models plus one recognition.
void BM_RecognizeFirstCall(benchmark::State& state)
{
    const QImage image = twoLines();
    for (auto _ : state) {
        const TextRecognitionService service(std::make_shared<TesseractRecognizer>());
        benchmark::DoNotOptimize(service.recognizeText(image));
    }
}
BENCHMARK(BM_RecognizeFirstCall)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions())
    ->ReportAggregatesOnly(true);

// The engine already loaded, with the service's language list (Arabic first, then English).
void BM_RecognizeWarm(benchmark::State& state)
{
    const QImage image = twoLines();
    const TextRecognitionService service(std::make_shared<TesseractRecognizer>());
    if (!service.recognizeText(image))
        state.SkipWithError("nothing recognised");
    for (auto _ : state)
        benchmark::DoNotOptimize(service.recognizeText(image));
}
BENCHMARK(BM_RecognizeWarm)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeMode() ? 1 : 5)
    ->Repetitions(repetitions())->ReportAggregatesOnly(true);

// For comparison: English alone.
void BM_RecognizeWarmEnglishOnly(benchmark::State& state)
{
    const QImage image = twoLines();
    TesseractRecognizer recognizer;
    const QStringList english = {QStringLiteral("en-US")};
    recognizer.recognize(image, english);
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizer.recognize(image, english));
}
BENCHMARK(BM_RecognizeWarmEnglishOnly)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeMode() ? 1 : 5)
    ->Repetitions(repetitions())->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return bench::run(argc, argv);
}
