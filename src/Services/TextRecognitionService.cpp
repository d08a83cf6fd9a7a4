#include "TextRecognitionService.h"

#include "Platform/SystemLog.h"
#include "Platform/TesseractRecognizer.h"

#include <QFutureWatcher>
#include <QLocale>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace pastrelo {

TextRecognitionService::TextRecognitionService()
    : TextRecognitionService(TesseractRecognizer::shared())
{
}

TextRecognitionService::TextRecognitionService(std::shared_ptr<TextRecognizer> recognizer)
    : m_recognizer(std::move(recognizer))
{
}

QStringList TextRecognitionService::recognitionLanguages(const QStringList& preferredLanguages)
{
    const auto hasPrefix = [](const QStringList& list, QLatin1String prefix) {
        return std::any_of(list.begin(), list.end(),
                           [prefix](const QString& tag) { return tag.startsWith(prefix, Qt::CaseSensitive); });
    };
    QStringList languages = preferredLanguages;
    if (!hasPrefix(languages, QLatin1String("en")))
        languages.append(QStringLiteral("en-US"));
    if (!hasPrefix(languages, QLatin1String("ar")))
        languages.append(QStringLiteral("ar-SA"));
    std::stable_partition(languages.begin(), languages.end(),
                          [](const QString& tag) { return tag.startsWith(QLatin1String("ar"), Qt::CaseSensitive); });
    return languages;
}

QStringList TextRecognitionService::recognitionLanguages()
{
    return recognitionLanguages(QLocale::system().uiLanguages());
}

bool TextRecognitionService::isBefore(const TextObservation& a, const TextObservation& b)
{
    const double dy = std::abs(a.boundingBox.minY - b.boundingBox.minY);
    if (dy < 0.5 * a.boundingBox.height)
        return a.boundingBox.minX < b.boundingBox.minX;
    return a.boundingBox.minY > b.boundingBox.minY;
}

void TextRecognitionService::sortObservations(std::vector<TextObservation>& observations)
{
    // Each element moves towards the front only while it is strictly before its neighbour, so
    // the result is a permutation, equal elements keep their order, and no comparator can make
    // it run out of bounds. Screens hold few lines: quadratic time is fine.
    for (std::size_t i = 1; i < observations.size(); ++i) {
        std::size_t j = i;
        while (j > 0 && isBefore(observations[j], observations[j - 1])) {
            std::swap(observations[j], observations[j - 1]);
            --j;
        }
    }
}

std::optional<QString> TextRecognitionService::buildText(const std::vector<TextObservation>& sortedObservations)
{
    QStringList lines;
    QStringList currentLine;
    double lineY = 0;
    for (const TextObservation& observation : sortedObservations) {
        if (!observation.topCandidate || observation.topCandidate->confidence < 0.2f)
            continue;
        const NormalizedBox& box = observation.boundingBox;
        if (currentLine.isEmpty()) {
            currentLine.append(observation.topCandidate->string);
            lineY = box.minY;
        } else if (std::abs(box.minY - lineY) < 0.5 * box.height) {
            currentLine.append(observation.topCandidate->string);
        } else {
            lines.append(currentLine.join(QLatin1Char(' ')));
            currentLine = {observation.topCandidate->string};
            lineY = box.minY;
        }
    }
    if (!currentLine.isEmpty())
        lines.append(currentLine.join(QLatin1Char(' ')));

    const QString text = lines.join(QLatin1Char('\n')).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<QString> TextRecognitionService::recognizeText(const QImage& image) const
{
    return recognizeText(image, recognitionLanguages());
}

std::optional<QString> TextRecognitionService::recognizeText(const QImage& image, const QStringList& languages) const
{
    TextRecognitionResult result = m_recognizer->recognize(image, languages);
    if (result.error) {
        SystemLog::print(QStringLiteral("OCR Error: ") + *result.error);
        return std::nullopt;
    }
    if (result.observations.empty())
        return std::nullopt;
    sortObservations(result.observations);
    return buildText(result.observations);
}

void TextRecognitionService::extractText(const QImage& image, QObject* context, Completion completion) const
{
    using Watcher = QFutureWatcher<std::optional<QString>>;
    // The watcher belongs to the context, so a context that goes away takes the answer with it.
    auto* watcher = new Watcher(context);
    QObject* receiver = context ? context : watcher;
    QObject::connect(watcher, &Watcher::finished, receiver, [watcher, completion = std::move(completion)] {
        const std::optional<QString> text = watcher->result();
        watcher->deleteLater();
        completion(text);
    });
    const TextRecognitionService service = *this;
    const QStringList languages = recognitionLanguages();
    watcher->setFuture(QtConcurrent::run([service, image, languages] { return service.recognizeText(image, languages); }));
}

} // namespace pastrelo
