#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// One glyph sequence in the interface font, drawn once into a picture and shown from it. A
// colour emoji comes from a bitmap font that Qt keeps outside its glyph cache: laying one out
// makes it decode the font's PNG again, which a picker's grid did for every cell at every
// keystroke. The pictures (and the glyphs' sizes) are kept for the life of the process, one for
// each text, size, colour and pixel ratio; a picker's table is a few hundred of them.
class GlyphPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int pixelSize READ pixelSize WRITE setPixelSize NOTIFY pixelSizeChanged)
    // For glyphs that are not in colour.
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit GlyphPicture(QQuickItem* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    int pixelSize() const { return m_pixelSize; }
    void setPixelSize(int size);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    void paint(QPainter* painter) override;

    // How many pictures have been drawn (tests: one for each glyph, however often it is shown).
    static int picturesDrawn();

Q_SIGNALS:
    void textChanged();
    void pixelSizeChanged();
    void colorChanged();

private:
    void updateImplicitSize();

    QString m_text;
    int m_pixelSize = 24;
    QColor m_color = Qt::black;
};

} // namespace pastrelo
