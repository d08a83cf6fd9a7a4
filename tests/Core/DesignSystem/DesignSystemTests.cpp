// The design system without drawing: the colour table per appearance, the dark test, the symbol
// table against the font itself, the springs, and the pointing hand's bookkeeping.
#include "Core/DesignSystem/Appearance.h"
#include "Core/DesignSystem/DesignSystem.h"
#include "Core/DesignSystem/JWColor.h"
#include "Core/DesignSystem/JWShadow.h"
#include "Core/DesignSystem/PointingHandModifier.h"
#include "Core/DesignSystem/Spring.h"
#include "Core/DesignSystem/SymbolImages.h"
#include "Features/ClipboardHistory/PanelTab.h"

#include <QGuiApplication>
#include <QPainterPath>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRawFont>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace pastrelo;
using Scheme = Appearance::Scheme;
using Preference = ColorSchemePortal::Preference;

namespace {

QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(239, 239, 239));
    palette.setColor(QPalette::WindowText, QColor(20, 20, 20));
    palette.setColor(QPalette::Highlight, QColor(48, 140, 198));
    return palette;
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(49, 54, 59));
    palette.setColor(QPalette::WindowText, QColor(239, 240, 241));
    palette.setColor(QPalette::Highlight, QColor(61, 174, 233));
    return palette;
}

QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

TEST(JWColor, TheFixedColoursOfEachAppearance)
{
    using N = JWColor::Name;
    struct Case {
        N name;
        QColor light;
        QColor dark;
    };
    const Case cases[] = {
        {N::cardBackground, rgba(1, 1, 1, 0.70), rgba(0.22, 0.22, 0.22, 0.70)},
        {N::cardHover, rgba(1, 1, 1, 0.85), rgba(0.28, 0.28, 0.28, 0.85)},
        {N::selectedBackground, rgba(1, 1, 1, 0.92), rgba(0.28, 0.28, 0.28, 0.85)},
        {N::selectedTabBackground, rgba(1, 1, 1, 1), rgba(0.35, 0.35, 0.35, 0.90)},
        {N::actionButton, rgba(0, 0, 0, 0.06), rgba(1, 1, 1, 0.12)},
        {N::urlText, rgba(0.10, 0.18, 0.32, 1), rgba(0.45, 0.65, 0.92, 1)},
    };
    // The palette plays no part in these, whichever it is.
    for (const QPalette& palette : {lightPalette(), darkPalette()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(JWColor::key(c.name).toStdString());
            EXPECT_EQ(JWColor::resolve(c.name, {false, palette}), c.light);
            EXPECT_EQ(JWColor::resolve(c.name, {true, palette}), c.dark);
        }
    }
}

TEST(JWColor, TheSystemColoursComeFromAPaletteOfTheSameAppearance)
{
    using N = JWColor::Name;
    for (const auto& [dark, palette] : {std::pair{false, lightPalette()}, std::pair{true, darkPalette()}}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const AppearanceContext appearance{dark, palette};
        const QColor label = palette.color(QPalette::WindowText);
        EXPECT_EQ(JWColor::resolve(N::primaryText, appearance), label);
        EXPECT_EQ(JWColor::resolve(N::clearAll, appearance), label);
        EXPECT_EQ(JWColor::resolve(N::secondaryText, appearance), withAlpha(label, dark ? 0.55 : 0.5));
        EXPECT_EQ(JWColor::resolve(N::tabInactive, appearance), JWColor::resolve(N::secondaryText, appearance));
        EXPECT_EQ(JWColor::resolve(N::panelBorder, appearance), withAlpha(label, dark ? 0.15 : 0.1));
        EXPECT_EQ(JWColor::resolve(N::selectedBorder, appearance), withAlpha(palette.color(QPalette::Highlight), 0.4));
        EXPECT_EQ(JWColor::resolve(N::destructive, appearance), dark ? QColor(255, 69, 58) : QColor(255, 59, 48));
        EXPECT_EQ(JWColor::resolve(N::pinActive, appearance), dark ? QColor(255, 159, 10) : QColor(255, 149, 0));
        EXPECT_EQ(panelMaterial(appearance, false), palette.color(QPalette::Window));
        EXPECT_EQ(panelMaterial(appearance, true).alpha(), 240);
    }
    // A dark theme chosen on a light desktop: light text on a dark panel, not the palette's dark text.
    const AppearanceContext forcedDark{true, lightPalette()};
    EXPECT_GT(JWColor::resolve(N::primaryText, forcedDark).lightness(), 200);
    EXPECT_LT(panelMaterial(forcedDark, false).lightness(), 60);
    const AppearanceContext forcedLight{false, darkPalette()};
    EXPECT_LT(JWColor::resolve(N::primaryText, forcedLight).lightness(), 60);
    EXPECT_GT(panelMaterial(forcedLight, false).lightness(), 200);
    // The accent follows the desktop either way.
    EXPECT_EQ(JWColor::resolve(N::selectedBorder, forcedDark), withAlpha(QColor(48, 140, 198), 0.4));
}

TEST(JWShadow, ThePresets)
{
    EXPECT_EQ(JWShadow::card(), (JWShadow{rgba(0, 0, 0, 0.04), 3, 0, 1}));
    EXPECT_EQ(JWShadow::cardSelected(), (JWShadow{rgba(0, 0, 0, 0.10), 6, 0, 2}));
}

TEST(Appearance, TheDarkTest)
{
    struct Case {
        const char* name;
        Scheme preferred;
        std::optional<Preference> desktop;
        QPalette palette;
        bool dark;
    };
    const Case cases[] = {
        {"light setting over a dark desktop", Scheme::light, Preference::dark, darkPalette(), false},
        {"dark setting over a light desktop", Scheme::dark, Preference::light, lightPalette(), true},
        {"system, portal says dark", Scheme::followSystem, Preference::dark, lightPalette(), true},
        {"system, portal says light", Scheme::followSystem, Preference::light, darkPalette(), false},
        {"system, portal has no preference", Scheme::followSystem, Preference::none, darkPalette(), true},
        {"system, no portal, light palette", Scheme::followSystem, std::nullopt, lightPalette(), false},
        {"system, no portal, dark palette", Scheme::followSystem, std::nullopt, darkPalette(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Appearance::isDark(c.preferred, c.desktop, c.palette), c.dark);
    }
    EXPECT_EQ(Appearance::preferredScheme(AppTheme::light), Scheme::light);
    EXPECT_EQ(Appearance::preferredScheme(AppTheme::dark), Scheme::dark);
    EXPECT_EQ(Appearance::preferredScheme(AppTheme::system), Scheme::followSystem);
}

TEST(DesignSystem, SwitchingTheSchemeResolvesEveryColourAgainOnce)
{
    const QPalette original = QGuiApplication::palette();
    QGuiApplication::setPalette(lightPalette());
    DesignSystem design(nullptr, false);
    QSignalSpy changes(&design, &DesignSystem::appearanceChanged);
    EXPECT_FALSE(design.isDark());
    EXPECT_EQ(design.selectedTabBackground(), QColor(Qt::white));

    design.setPreferredScheme(Scheme::dark);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(design.isDark());
    for (const JWColor::Name name : JWColor::allNames)
        EXPECT_EQ(design.color(name), JWColor::resolve(name, {true, lightPalette()})) << JWColor::key(name).toStdString();
    design.setPreferredScheme(Scheme::dark);
    EXPECT_EQ(changes.count(), 1);

    // Following the system again, with no portal: the desktop's palette decides, and a new
    // palette is followed at once.
    design.setPreferredScheme(Scheme::followSystem);
    EXPECT_FALSE(design.isDark());
    QGuiApplication::setPalette(darkPalette());
    EXPECT_TRUE(design.isDark());
    EXPECT_EQ(design.primaryText(), darkPalette().color(QPalette::WindowText));
    QGuiApplication::setPalette(original);
}

TEST(SymbolImages, EveryNameInTheTableHasAGlyphInTheFont)
{
    const QString family = SymbolImages::iconFontFamily();
    EXPECT_EQ(family, QStringLiteral("Material Icons"));
    const QRawFont font(QString::fromLatin1(SymbolImages::fontPath), 24);
    ASSERT_TRUE(font.isValid()) << SymbolImages::fontPath;
    ASSERT_FALSE(SymbolImages::table().empty());
    for (const SymbolImages::Symbol& symbol : SymbolImages::table()) {
        SCOPED_TRACE(symbol.name);
        EXPECT_TRUE(font.supportsCharacter(QChar(symbol.codePoint)));
        const QList<quint32> glyphs = font.glyphIndexesForString(QString(QChar(symbol.codePoint)));
        ASSERT_EQ(glyphs.size(), 1);
        EXPECT_FALSE(font.pathForGlyph(glyphs.constFirst()).boundingRect().isEmpty()); // drawn, not blank
        EXPECT_EQ(SymbolImages::glyph(QString::fromLatin1(symbol.name)), QString(QChar(symbol.codePoint)));
    }
    for (const PanelTab tab : allPanelTabs)
        EXPECT_TRUE(SymbolImages::codePoint(icon(tab))) << icon(tab).toStdString();
    EXPECT_EQ(SymbolImages::glyph(u"star.fill"), QString(QChar(0xe838)));
    EXPECT_TRUE(SymbolImages::glyph(u"star.fil").isEmpty());
    EXPECT_TRUE(SymbolImages::glyph(u"").isEmpty());
}

TEST(Spring, TheEntranceSpringOvershootsSlightlyAndSettles)
{
    EXPECT_EQ(Spring::value(0, 0.35, 0.65), 0);
    double peak = 0;
    for (int ms = 1; ms < 1000; ++ms)
        peak = std::max(peak, Spring::value(ms / 1000.0, 0.35, 0.65));
    // An under-damped spring overshoots by exp(-zeta pi / sqrt(1 - zeta^2)).
    const double overshoot = std::exp(-0.65 * std::numbers::pi / std::sqrt(1 - 0.65 * 0.65));
    EXPECT_NEAR(peak - 1, overshoot, 0.002);
    const double settle = Spring::settlingTime(0.35, 0.65);
    EXPECT_GT(settle, 0.4);
    EXPECT_LT(settle, 0.8);
    EXPECT_LT(std::abs(Spring::value(settle, 0.35, 0.65) - 1), 0.001);
    // Critically damped: no overshoot.
    for (int ms = 1; ms < 1000; ++ms)
        EXPECT_LE(Spring::value(ms / 1000.0, 0.3, 1.0), 1.0);

    const QEasingCurve curve = Spring::curve(0.35, 0.65);
    EXPECT_EQ(curve.type(), QEasingCurve::Custom);
    EXPECT_EQ(curve.valueForProgress(0), 0);
    EXPECT_EQ(curve.valueForProgress(1), 1);
    double curvePeak = 0;
    for (int i = 0; i <= 100; ++i)
        curvePeak = std::max(curvePeak, curve.valueForProgress(i / 100.0));
    EXPECT_GT(curvePeak, 1.05);
    EXPECT_EQ(Spring::settlingMilliseconds(0.35, 0.65), std::lround(settle * 1000));
    // The springs the views use all have curves; another pair falls back to an ease-out.
    for (const auto& [response, damping] : {std::pair{0.3, 0.7}, std::pair{0.3, 0.8}, std::pair{0.2, 0.7}, std::pair{0.2, 0.6}})
        EXPECT_EQ(Spring::curve(response, damping).type(), QEasingCurve::Custom);
    EXPECT_EQ(Spring::curve(0.5, 0.5).type(), QEasingCurve::OutCubic);
}

class PointingHandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(200, 100);
        control = new QQuickItem(window.contentItem());
        control->setSize({80, 40});
        modifier = new PointingHandModifier(control);
        modifier->setSize(control->size());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The pointer over the control, so the window shows the control's cursor.
    void pointAtControl() { QTest::mouseMove(&window, {40, 20}); }

    QQuickWindow window;
    QQuickItem* control = nullptr;
    PointingHandModifier* modifier = nullptr;
};

TEST_F(PointingHandTest, ARepeatedReportChangesNothing)
{
    QSignalSpy changes(modifier, &PointingHandModifier::isHoveredChanged);
    modifier->hoverChanged(true);
    modifier->hoverChanged(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(modifier->isHovered());
    EXPECT_EQ(modifier->cursor().shape(), Qt::PointingHandCursor);
    pointAtControl();
    EXPECT_EQ(window.cursor().shape(), Qt::PointingHandCursor);

    modifier->hoverChanged(false);
    modifier->hoverChanged(false);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(modifier->isHovered());
    pointAtControl();
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PointingHandTest, RemovedWhileHoveredItLeavesNoHandBehind)
{
    modifier->hoverChanged(true);
    pointAtControl();
    ASSERT_EQ(window.cursor().shape(), Qt::PointingHandCursor);
    QSignalSpy changes(modifier, &PointingHandModifier::isHoveredChanged);

    control->setVisible(false);
    EXPECT_FALSE(modifier->isHovered());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
    // The hover-out that arrives afterwards finds nothing to undo.
    modifier->hoverChanged(false);
    EXPECT_EQ(changes.count(), 1);

    // Destroyed outright while hovered: the same.
    control->setVisible(true);
    modifier->hoverChanged(true);
    pointAtControl();
    ASSERT_EQ(window.cursor().shape(), Qt::PointingHandCursor);
    delete control;
    EXPECT_EQ(window.cursor().shape(), Qt::ArrowCursor);
}

TEST_F(PointingHandTest, RemovedWhileNotHoveredItLeavesTheCursorAlone)
{
    window.setCursor(Qt::IBeamCursor); // someone else's cursor
    QSignalSpy changes(modifier, &PointingHandModifier::isHoveredChanged);
    modifier->setParentItem(nullptr);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(window.cursor().shape(), Qt::IBeamCursor);
    delete modifier;
}

} // namespace
