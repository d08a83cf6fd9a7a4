#pragma once

#include "MediaGridCardRules.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// The media card's look as its inputs decide it, for the card's QML.
class MediaGridCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isGifTab MEMBER m_isGifTab NOTIFY changed)
    Q_PROPERTY(bool isHovered MEMBER m_isHovered NOTIFY changed)
    Q_PROPERTY(bool isSelected MEMBER m_isSelected NOTIFY changed)
    Q_PROPERTY(bool isSelectionMode MEMBER m_isSelectionMode NOTIFY changed)
    Q_PROPERTY(bool showsHoverButtons READ showsHoverButtons NOTIFY changed)
    Q_PROPERTY(bool showsBadge READ showsBadge NOTIFY changed)
    // "rest", "hover" or "selected".
    Q_PROPERTY(QString look READ look NOTIFY changed)
    Q_PROPERTY(qreal borderOpacity READ borderOpacity NOTIFY changed)
    Q_PROPERTY(qreal borderWidth READ borderWidth NOTIFY changed)
    Q_PROPERTY(qreal scale READ scale NOTIFY changed)
    Q_PROPERTY(QString badgeSymbol READ badgeSymbol NOTIFY changed)
    Q_PROPERTY(QString noPathSymbol READ noPathSymbol NOTIFY changed)
public:
    using QObject::QObject;

    bool showsHoverButtons() const;
    bool showsBadge() const;
    QString look() const;
    qreal borderOpacity() const;
    qreal borderWidth() const;
    qreal scale() const { return MediaGridCardRules::scale(m_isHovered); }
    QString badgeSymbol() const;
    QString noPathSymbol() const { return MediaGridCardRules::noPathSymbol(tab()); }

Q_SIGNALS:
    void changed();

private:
    MediaGridCardRules::Tab tab() const { return m_isGifTab ? MediaGridCardRules::Tab::gifs : MediaGridCardRules::Tab::images; }
    // The GIF tab has no selection, whatever it is given.
    bool selected() const { return !m_isGifTab && m_isSelected; }
    bool selectionMode() const { return !m_isGifTab && m_isSelectionMode; }

    bool m_isGifTab = false;
    bool m_isHovered = false;
    bool m_isSelected = false;
    bool m_isSelectionMode = false;
};

} // namespace pastrelo
