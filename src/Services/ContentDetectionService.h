#pragma once

#include "Services/DetectedContent.h"
#include "Services/TextRecognitionService.h"

#include <QImage>
#include <QObject>

#include <functional>
#include <optional>

namespace pastrelo {

// Decides what a captured image gives the user: a link, the recognised text, or the image.
class ContentDetectionService {
public:
    using Completion = std::function<void(const DetectedContent&)>;

    ContentDetectionService(); // with its own text recognition service
    explicit ContentDetectionService(TextRecognitionService ocrService);

    // Recognition runs off the main thread; the completion runs on the context's thread.
    void analyze(const QImage& image, QObject* context, Completion completion) const;

    // The decision once the text is known: no text gives the image; a text that is one link
    // gives the link; a text with at least two letters or digits gives the text; else the image.
    static DetectedContent classify(const std::optional<QString>& text, const QImage& image);

private:
    TextRecognitionService m_ocrService;
};

} // namespace pastrelo
