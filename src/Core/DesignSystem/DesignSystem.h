#pragma once

#include "Appearance.h"
#include "JWColor.h"
#include "JWShadow.h"

#include <QColor>
#include <QEasingCurve>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <array>

namespace pastrelo {

class ColorSchemePortal;

// The design system as QML sees it, one instance per engine: `import Pastrelo`, then
// DesignSystem.cardHover, DesignSystem.cardShadow, DesignSystem.glyph("star.fill").
// The colours are resolved once per appearance and re-announced together when it changes.
// The panel's root view sets preferredScheme from the theme setting; everything drawn in the
// engine follows it.
class DesignSystem : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(pastrelo::Appearance::Scheme preferredScheme READ preferredScheme WRITE setPreferredScheme NOTIFY preferredSchemeChanged)
    Q_PROPERTY(bool isDark READ isDark NOTIFY appearanceChanged)

    Q_PROPERTY(QColor cardBackground READ cardBackground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor cardHover READ cardHover NOTIFY appearanceChanged)
    Q_PROPERTY(QColor selectedBorder READ selectedBorder NOTIFY appearanceChanged)
    Q_PROPERTY(QColor selectedBackground READ selectedBackground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor selectedTabBackground READ selectedTabBackground NOTIFY appearanceChanged)
    Q_PROPERTY(QColor tabInactive READ tabInactive NOTIFY appearanceChanged)
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor secondaryText READ secondaryText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor panelBorder READ panelBorder NOTIFY appearanceChanged)
    Q_PROPERTY(QColor destructive READ destructive NOTIFY appearanceChanged)
    Q_PROPERTY(QColor actionButton READ actionButton NOTIFY appearanceChanged)
    Q_PROPERTY(QColor pinActive READ pinActive NOTIFY appearanceChanged)
    Q_PROPERTY(QColor urlText READ urlText NOTIFY appearanceChanged)
    Q_PROPERTY(QColor clearAll READ clearAll NOTIFY appearanceChanged)
    // The desktop's accent colour, for the tints written where they are used.
    Q_PROPERTY(QColor accent READ accent NOTIFY appearanceChanged)

    // The panel's background and whether it may be see-through and rounded (a compositing
    // manager runs); without one it is opaque and square, so no black corners show.
    Q_PROPERTY(bool translucent READ isTranslucent NOTIFY translucentChanged)
    Q_PROPERTY(QColor panelBackground READ panelBackground NOTIFY appearanceChanged)

    Q_PROPERTY(pastrelo::JWShadow cardShadow READ cardShadow CONSTANT)
    Q_PROPERTY(pastrelo::JWShadow cardSelectedShadow READ cardSelectedShadow CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)

public:
    explicit DesignSystem(QObject* parent = nullptr);
    // Tests give a portal of their own and decide about compositing.
    DesignSystem(ColorSchemePortal* portal, bool translucent, QObject* parent = nullptr);

    Appearance::Scheme preferredScheme() const { return m_preferredScheme; }
    void setPreferredScheme(Appearance::Scheme scheme);
    bool isDark() const { return m_appearance.isDark; }
    const AppearanceContext& appearance() const { return m_appearance; }

    QColor color(JWColor::Name name) const { return m_colors[static_cast<std::size_t>(name)]; }
    QColor cardBackground() const { return color(JWColor::Name::cardBackground); }
    QColor cardHover() const { return color(JWColor::Name::cardHover); }
    QColor selectedBorder() const { return color(JWColor::Name::selectedBorder); }
    QColor selectedBackground() const { return color(JWColor::Name::selectedBackground); }
    QColor selectedTabBackground() const { return color(JWColor::Name::selectedTabBackground); }
    QColor tabInactive() const { return color(JWColor::Name::tabInactive); }
    QColor primaryText() const { return color(JWColor::Name::primaryText); }
    QColor secondaryText() const { return color(JWColor::Name::secondaryText); }
    QColor panelBorder() const { return color(JWColor::Name::panelBorder); }
    QColor destructive() const { return color(JWColor::Name::destructive); }
    QColor actionButton() const { return color(JWColor::Name::actionButton); }
    QColor pinActive() const { return color(JWColor::Name::pinActive); }
    QColor urlText() const { return color(JWColor::Name::urlText); }
    QColor clearAll() const { return color(JWColor::Name::clearAll); }
    QColor accent() const { return m_accent; }

    bool isTranslucent() const { return m_translucent; }
    QColor panelBackground() const { return m_panelBackground; }

    JWShadow cardShadow() const { return JWShadow::card(); }
    JWShadow cardSelectedShadow() const { return JWShadow::cardSelected(); }
    QString iconFontFamily() const;

    // The glyph of a symbol name in iconFontFamily; empty (and logged) when unknown.
    Q_INVOKABLE QString glyph(const QString& symbolName) const;
    // The design's springs as an easing curve and its duration in milliseconds.
    Q_INVOKABLE QEasingCurve spring(double response, double dampingFraction) const;
    Q_INVOKABLE int springDuration(double response, double dampingFraction) const;
    // Looks again for a compositing manager (it may have started or stopped since).
    Q_INVOKABLE void refreshTranslucency();

Q_SIGNALS:
    void preferredSchemeChanged();
    void appearanceChanged();
    void translucentChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void resolve();

    QPointer<ColorSchemePortal> m_portal;
    bool m_detectsCompositing = true;
    bool m_translucent = false;
    Appearance::Scheme m_preferredScheme = Appearance::Scheme::followSystem;
    AppearanceContext m_appearance;
    std::array<QColor, JWColor::allNames.size()> m_colors;
    QColor m_accent;
    QColor m_panelBackground;
    bool m_resolved = false;
};

} // namespace pastrelo
