#include "DesignSystem.h"

#include "Spring.h"
#include "SymbolImages.h"

#include "Platform/ColorSchemePortal.h"
#include "Platform/Compositing.h"
#include "Platform/SystemLog.h"

#include <QEvent>
#include <QGuiApplication>

namespace pastrelo {

DesignSystem::DesignSystem(QObject* parent)
    : DesignSystem(&ColorSchemePortal::shared(), Compositing::isActive(), parent)
{
    m_detectsCompositing = true;
}

DesignSystem::DesignSystem(ColorSchemePortal* portal, bool translucent, QObject* parent)
    : QObject(parent)
    , m_portal(portal)
    , m_detectsCompositing(false)
    , m_translucent(translucent)
{
    if (m_portal)
        connect(m_portal, &ColorSchemePortal::preferenceChanged, this, &DesignSystem::resolve);
    if (qApp)
        qApp->installEventFilter(this);
    resolve();
}

void DesignSystem::setPreferredScheme(Appearance::Scheme scheme)
{
    if (scheme == m_preferredScheme)
        return;
    m_preferredScheme = scheme;
    Q_EMIT preferredSchemeChanged();
    resolve();
}

void DesignSystem::resolve()
{
    AppearanceContext next;
    next.palette = QGuiApplication::palette();
    next.isDark = Appearance::isDark(m_preferredScheme, m_portal ? m_portal->preference() : std::nullopt, next.palette);
    std::array<QColor, JWColor::allNames.size()> colors;
    for (const JWColor::Name name : JWColor::allNames)
        colors[static_cast<std::size_t>(name)] = JWColor::resolve(name, next);
    const QColor accentColor = SystemColor::resolve(SystemColor::Role::accent, next);
    const QColor background = panelMaterial(next, m_translucent);
    if (m_resolved && colors == m_colors && accentColor == m_accent && background == m_panelBackground
        && next.isDark == m_appearance.isDark)
        return;
    m_appearance = next;
    m_colors = colors;
    m_accent = accentColor;
    m_panelBackground = background;
    m_resolved = true;
    Q_EMIT appearanceChanged();
}

QString DesignSystem::iconFontFamily() const
{
    return SymbolImages::iconFontFamily();
}

QString DesignSystem::glyph(const QString& symbolName) const
{
    const QString text = SymbolImages::glyph(symbolName);
    if (text.isEmpty())
        SystemLog::print(QStringLiteral("No symbol image named ") + symbolName);
    return text;
}

QEasingCurve DesignSystem::spring(double response, double dampingFraction) const
{
    return Spring::curve(response, dampingFraction);
}

int DesignSystem::springDuration(double response, double dampingFraction) const
{
    return Spring::settlingMilliseconds(response, dampingFraction);
}

void DesignSystem::refreshTranslucency()
{
    if (!m_detectsCompositing)
        return;
    const bool translucent = Compositing::isActive();
    if (translucent == m_translucent)
        return;
    m_translucent = translucent;
    Q_EMIT translucentChanged();
    resolve();
}

bool DesignSystem::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange)
        resolve();
    return QObject::eventFilter(watched, event);
}

} // namespace pastrelo
