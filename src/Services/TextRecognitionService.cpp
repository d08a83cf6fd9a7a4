#include "TextRecognitionService.h"

#include "Platform/SystemLog.h"
#include "Platform/TesseractRecognizer.h"
#include "Services/URLDetectionService.h"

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
    // Not Arabic first: Tesseract takes its first language as the main one and tries the others
    // only on words that read poorly, so Arabic first turned Latin lines into Arabic letters.
    return languages;
}

QStringList TextRecognitionService::recognitionLanguages()
{
    return recognitionLanguages(QLocale::system().uiLanguages());
}

bool TextRecognitionService::isBefore(const TextObservation& a, const TextObservation& b)
{
    // The taller box's height: a short mark ("=", "-") sits above its row's baseline by more
    // than half of its own height.
    const double dy = std::abs(a.boundingBox.minY - b.boundingBox.minY);
    if (dy < 0.5 * std::max(a.boundingBox.height, b.boundingBox.height))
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
    double lineHeight = 0; // the tallest box of the current line
    for (const TextObservation& observation : sortedObservations) {
        if (!observation.topCandidate || observation.topCandidate->confidence < 0.2f)
            continue;
        const NormalizedBox& box = observation.boundingBox;
        if (currentLine.isEmpty()) {
            currentLine.append(observation.topCandidate->string);
            lineY = box.minY;
            lineHeight = box.height;
        } else if (std::abs(box.minY - lineY) < 0.5 * std::max(box.height, lineHeight)) {
            currentLine.append(observation.topCandidate->string);
            lineHeight = std::max(lineHeight, box.height);
        } else {
            lines.append(currentLine.join(QLatin1Char(' ')));
            currentLine = {observation.topCandidate->string};
            lineY = box.minY;
            lineHeight = box.height;
        }
    }
    if (!currentLine.isEmpty())
        lines.append(currentLine.join(QLatin1Char(' ')));

    const QString text = lines.join(QLatin1Char('\n')).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

namespace {

bool isLinkPunctuation(QChar c)
{
    return QStringView(u"./@-_=&?#%~+").contains(c);
}

// Whether a space between two words of a line may be one that the engine put into a link.
bool mayBeSplitLink(const QString& left, const QString& right, bool rightEndsTheLine)
{
    const QChar last = left.back();
    const QChar first = right.front();
    if (last == u':' || first == u':')
        return right.startsWith(QLatin1String("//")) || right.startsWith(QLatin1String("://"));
    if (isLinkPunctuation(first) || first == u'/')
        return true;
    if (last == u'/') {
        // "…/amd64/ release-notes/" is a split path; in "…example.com/ and sign in" the link ends.
        return rightEndsTheLine || std::any_of(right.begin(), right.end(), [](QChar c) { return c == u'/' || isLinkPunctuation(c); });
    }
    // After a full stop, a capital starts a sentence.
    return isLinkPunctuation(last) && !first.isUpper();
}

// Starts the way a link or an address does, so that a sentence's "org." before a word stays.
bool looksLikeLinkStart(const QString& joined)
{
    const QString lower = joined.toLower();
    return lower.contains(QLatin1String("://")) || lower.startsWith(QLatin1String("www."))
        || (joined.contains(u'@') && joined.indexOf(u'.', joined.indexOf(u'@')) > 0);
}

QString joinLine(const QString& line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 2)
        return line;
    QStringList out;
    bool changed = false;
    qsizetype i = 0;
    while (i < words.size()) {
        // The run of words that the engine may have split apart, from word i on.
        qsizetype runEnd = i;
        while (runEnd + 1 < words.size()
               && mayBeSplitLink(words[runEnd], words[runEnd + 1], runEnd + 2 == words.size()))
            ++runEnd;
        // The longest join from word i that is a link.
        qsizetype joinedEnd = i;
        for (qsizetype end = runEnd; end > i; --end) {
            const QString joined = words.mid(i, end - i + 1).join(QString());
            if (looksLikeLinkStart(joined) && URLDetectionService::detectURL(joined)) {
                joinedEnd = end;
                break;
            }
        }
        out.append(words.mid(i, joinedEnd - i + 1).join(QString()));
        changed = changed || joinedEnd > i;
        i = joinedEnd + 1;
    }
    return changed ? out.join(u' ') : line;
}

} // namespace

QString TextRecognitionService::joinSplitLinks(const QString& text)
{
    QStringList lines = text.split(u'\n');
    for (QString& line : lines)
        line = joinLine(line);
    return lines.join(u'\n');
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
    const std::optional<QString> text = buildText(result.observations);
    if (!text)
        return std::nullopt;
    return joinSplitLinks(*text);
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
