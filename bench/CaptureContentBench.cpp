#include "BenchMain.h"

#include "Platform/MemoryPasteboard.h"
#include "Platform/TesseractRecognizer.h"
#include "Services/ContentDetectionService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace pastrelo;

namespace {

// The three captures people make most, cut from screenshots of real applications: a link in a
// browser, four lines in an editor at 14 pt, a photo on a web page.
QImage captureOf(int which)
{
    static const char* const files[] = {"chromium-link-x1.png", "mousepad-14-paragraph.png", "chromium-photo-x1.png"};
    const QImage image(QStringLiteral(PASTRELO_SOURCE_DIR "/tests/Services/screen-fixtures/") + QLatin1String(files[which]));
    if (image.isNull())
        qFatal("the screenshot %s is missing", files[which]);
    return image.convertToFormat(QImage::Format_RGB32);
}

// From the end of the selection (the region cut) to the clipboard written: recognition, the
// content decision and the write, as the capture service does them (its fixed 100 ms wait
// before cutting the region comes on top).
void selectionToClipboard(benchmark::State& state)
{
    const QImage image = captureOf(static_cast<int>(state.range(0)));
    static const ContentDetectionService detector; // the shared engine, loaded by the first run
    MemoryPasteboard pasteboard;
    for (auto _ : state) {
        bool done = false;
        QObject context;
        detector.analyze(image, &context, [&](const DetectedContent& content) {
            switch (content.kind) {
            case DetectedContent::Kind::text:
                pasteboard.write({{Pasteboard::kPlainTextType, content.text.toUtf8()}});
                break;
            case DetectedContent::Kind::url:
                pasteboard.write({{Pasteboard::kUriListType, content.url.toEncoded() + "\r\n"},
                                  {Pasteboard::kPlainTextType, content.originalText.toUtf8()}});
                break;
            case DetectedContent::Kind::image: {
                QByteArray png;
                QBuffer buffer(&png);
                buffer.open(QIODevice::WriteOnly);
                content.image.save(&buffer, "PNG");
                pasteboard.write({{QStringLiteral("image/png"), png}});
                break;
            }
            }
            done = true;
        });
        // Asleep until the answer is posted: with a time limit the loop does not wait but spins,
        // and its spinning was what the CPU column counted and took a core from the recognition.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
// CPU time of the whole process: the recognition runs on a worker thread.
BENCHMARK(selectionToClipboard)->ArgName("line_paragraph_picture")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime()
    ->Iterations(bench::smokeMode() ? 1 : 5)->Repetitions(bench::smokeMode() ? 1 : 3)->ReportAggregatesOnly(true);

// The command-line program on the same pixels (it loads its models on every run).
void commandLine(benchmark::State& state)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (program.isEmpty()) {
        state.SkipWithError("the tesseract command (package tesseract-ocr) is not installed");
        return;
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("capture.png"));
    captureOf(static_cast<int>(state.range(0))).save(file);
    // One thread, as the program's own engine reads: OpenMP's spinning threads made a run on a
    // busy machine wait for the full minute.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(program, {file, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng"),
                                QStringLiteral("--dpi"), QStringLiteral("96")});
        process.waitForFinished(60000);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}
BENCHMARK(commandLine)->ArgName("line_paragraph_picture")->DenseRange(0, 2)->Unit(benchmark::kMillisecond)
    ->Iterations(bench::smokeMode() ? 1 : 5)->Repetitions(bench::smokeMode() ? 1 : 3)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv)
{
    return bench::run(argc, argv);
}
