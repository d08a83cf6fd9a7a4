#include "BenchMain.h"

#include "../tests/Services/TextImages.h"

#include "Platform/TesseractRecognizer.h"
#include "Services/TextRecognitionService.h"

#include <QImage>

#include <algorithm>

using namespace pastrelo;

namespace {

// What a user frames on a 96 dpi screen: one line of an editor in its monospaced 10 pt font
// (about 500 x 30 pixels), and three lines of a page in a 11 pt sans-serif face.
QImage oneLine()
{
    return test::screenText({QStringLiteral("https://www.debian.org/releases/bookworm/amd64/release-notes/")},
                            QStringLiteral("DejaVu Sans Mono"), 10);
}

QImage threeLines()
{
    return test::screenText({QStringLiteral("The meeting moved to room B-214 on the second floor, starting at 10:30."),
                             QStringLiteral("https://www.debian.org/releases/bookworm/amd64/release-notes/"),
                             QStringLiteral("Please send the signed contract back by Friday, 14 March 2025.")},
                            QStringLiteral("DejaVu Sans"), 11);
}

// A whole 1920 x 1080 screen of an editor: 50 lines at 11 pt (a strip of 6 in smoke runs).
QImage fullScreen()
{
    QStringList lines;
    for (int i = 0; i < (bench::smokeMode() ? 6 : 50); ++i)
        lines.append(i % 3 == 1 ? QStringLiteral("https://www.debian.org/releases/bookworm/amd64/release-notes/ch-upgrading.en.html#%1").arg(i)
                                : QStringLiteral("Line %1: the meeting moved to room B-214 on the second floor, starting at 10:30, "
                                                 "please bring the signed contract and the quarterly figures.")
                                      .arg(i));
    const QImage page = test::screenText(lines, QStringLiteral("DejaVu Sans Mono"), 11);
    return page.copy(0, 0, 1920, std::min(1080, page.height()));
}

int repetitions()
{
    return bench::smokeMode() ? 1 : 9;
}

// A fresh engine each time: loading the models plus one recognition of a line.
void BM_RecognizeFirstCall(benchmark::State& state)
{
    const QImage image = oneLine();
    for (auto _ : state) {
        const TextRecognitionService service(std::make_shared<TesseractRecognizer>());
        benchmark::DoNotOptimize(service.recognizeText(image));
    }
}
BENCHMARK(BM_RecognizeFirstCall)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(repetitions())
    ->ReportAggregatesOnly(true);

// The engine loaded, with the service's language list: what one capture costs.
void recognizeWarm(benchmark::State& state, const QImage& image)
{
    const TextRecognitionService service(std::make_shared<TesseractRecognizer>());
    if (!service.recognizeText(image))
        state.SkipWithError("nothing recognised");
    for (auto _ : state)
        benchmark::DoNotOptimize(service.recognizeText(image));
}

void BM_CaptureOneLine(benchmark::State& state)
{
    recognizeWarm(state, oneLine());
}
BENCHMARK(BM_CaptureOneLine)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeMode() ? 1 : 5)
    ->Repetitions(repetitions())->ReportAggregatesOnly(true);

void BM_CaptureThreeLines(benchmark::State& state)
{
    recognizeWarm(state, threeLines());
}
BENCHMARK(BM_CaptureThreeLines)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeMode() ? 1 : 5)
    ->Repetitions(repetitions())->ReportAggregatesOnly(true);

void BM_CaptureFullScreen(benchmark::State& state)
{
    recognizeWarm(state, fullScreen());
}
BENCHMARK(BM_CaptureFullScreen)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(bench::smokeMode() ? 1 : 3)
    ->ReportAggregatesOnly(true);

// For comparison: English alone.
void BM_CaptureOneLineEnglishOnly(benchmark::State& state)
{
    const QImage image = oneLine();
    TesseractRecognizer recognizer;
    const QStringList english = {QStringLiteral("en-US")};
    recognizer.recognize(image, english);
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizer.recognize(image, english));
}
BENCHMARK(BM_CaptureOneLineEnglishOnly)->Unit(benchmark::kMillisecond)->Iterations(bench::smokeMode() ? 1 : 5)
    ->Repetitions(repetitions())->ReportAggregatesOnly(true);

#ifndef PASTRELO_OCR_BENCH_BASELINE
// The preparation of the image alone (grey, polarity, contrast, scaling), the part of a
// capture's time that the engine does not spend.
void BM_PrepareOneLine(benchmark::State& state)
{
    const QImage image = oneLine();
    for (auto _ : state)
        benchmark::DoNotOptimize(TesseractRecognizer::prepare(image));
}
BENCHMARK(BM_PrepareOneLine)->Unit(benchmark::kMillisecond)->Repetitions(repetitions())->ReportAggregatesOnly(true);
#endif

} // namespace

int main(int argc, char** argv)
{
    return bench::run(argc, argv);
}
