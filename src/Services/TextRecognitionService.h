#pragma once

#include "Platform/TextRecognizer.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pastrelo {

// The text in an image, read line by line from the top down, each line's pieces left to right.
class TextRecognitionService {
public:
    using Completion = std::function<void(const std::optional<QString>&)>;

    TextRecognitionService(); // with the shared Tesseract engine
    explicit TextRecognitionService(std::shared_ptr<TextRecognizer> recognizer);

    // Recognises on the thread pool; the completion runs on the context object's thread with
    // the text, or none when there is no text or recognition failed ("OCR Error: " line).
    // Nothing is called when the context is destroyed first. Without a context the completion
    // runs on the calling thread.
    void extractText(const QImage& image, QObject* context, Completion completion) const;

    // The same work on the calling thread, with the user's languages or the ones given.
    std::optional<QString> recognizeText(const QImage& image) const;
    std::optional<QString> recognizeText(const QImage& image, const QStringList& languages) const;

    // The languages asked for, main one first: the preferred ones in their order, then "en-US"
    // and "ar-SA" when no entry starts with "en" or "ar".
    static QStringList recognitionLanguages(const QStringList& preferredLanguages);
    static QStringList recognitionLanguages(); // from the user's preferred languages

    // Reading order: a before b when they share a row (their bottoms closer than half of the
    // taller one's height) and a is further left, or else when a is higher up. This is not a strict weak
    // order, so it is applied with a stable insertion sort, which is defined for any comparator.
    static bool isBefore(const TextObservation& a, const TextObservation& b);
    static void sortObservations(std::vector<TextObservation>& observations);

    // Joins sorted observations into lines (a box joins the line when its bottom is within half
    // of the line's tallest box of the line's first bottom); candidates below confidence 0.2 are dropped.
    // None when no text is left.
    static std::optional<QString> buildText(const std::vector<TextObservation>& sortedObservations);

    // Tesseract puts spaces into links at their punctuation ("https: //", "www. example. org",
    // "amd64/ release-notes/"). Words of a line are joined back where the joined text is a link
    // or an address as the link detection sees it and starts like one (a scheme, "www.", or an
    // address with "@"); other spaces stay.
    static QString joinSplitLinks(const QString& text);

private:
    std::shared_ptr<TextRecognizer> m_recognizer;
};

} // namespace pastrelo
