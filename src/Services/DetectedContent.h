#pragma once

#include <QImage>
#include <QString>
#include <QUrl>

namespace pastrelo {

// What a captured image holds: a link, text, or nothing usable (the image itself).
struct DetectedContent {
    enum class Kind { text, url, image };

    Kind kind = Kind::image;
    QString text;         // text: the recognised text
    QUrl url;             // url: the link
    QString originalText; // url: the recognised text the link came from
    QImage image;         // image: the captured image

    static DetectedContent fromText(QString text)
    {
        DetectedContent content;
        content.kind = Kind::text;
        content.text = std::move(text);
        return content;
    }
    static DetectedContent fromURL(QUrl url, QString originalText)
    {
        DetectedContent content;
        content.kind = Kind::url;
        content.url = std::move(url);
        content.originalText = std::move(originalText);
        return content;
    }
    static DetectedContent fromImage(QImage image)
    {
        DetectedContent content;
        content.kind = Kind::image;
        content.image = std::move(image);
        return content;
    }
};

} // namespace pastrelo
