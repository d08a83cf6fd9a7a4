#include "ContentDetectionService.h"

#include "Services/URLDetectionService.h"

#include <QTextBoundaryFinder>

namespace pastrelo {
namespace {

// User-perceived characters that are letters or numbers.
qsizetype letterOrNumberCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    qsizetype start = 0;
    qsizetype end = 0;
    while ((end = finder.toNextBoundary()) > 0) {
        const char32_t first = QStringView(text).mid(start, end - start).toUcs4().value(0);
        if (QChar::isLetterOrNumber(first))
            ++count;
        start = end;
    }
    return count;
}

} // namespace

ContentDetectionService::ContentDetectionService() = default;

ContentDetectionService::ContentDetectionService(TextRecognitionService ocrService)
    : m_ocrService(std::move(ocrService))
{
}

DetectedContent ContentDetectionService::classify(const std::optional<QString>& text, const QImage& image)
{
    if (!text)
        return DetectedContent::fromImage(image);
    if (const std::optional<QUrl> url = URLDetectionService::detectURL(*text))
        return DetectedContent::fromURL(*url, *text);
    if (letterOrNumberCount(*text) > 1)
        return DetectedContent::fromText(*text);
    return DetectedContent::fromImage(image);
}

void ContentDetectionService::analyze(const QImage& image, QObject* context, Completion completion) const
{
    m_ocrService.extractText(image, context, [image, completion = std::move(completion)](const std::optional<QString>& text) {
        completion(classify(text, image));
    });
}

} // namespace pastrelo
