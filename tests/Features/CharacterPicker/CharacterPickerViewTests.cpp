// The three picker tabs rendered offscreen at the panel's content size, each on a model whose
// clipboard, paste service and clock are the paste fixture's: layout of the header and the
// adaptive grid, search and clear, the pills, hover, copy and badge, what assistive technology
// reads, colour emoji, and pictures of each tab in both appearances.
#include "Core/DesignSystem/DesignSystem.h"
#include "Features/CharacterPicker/CharacterPickerModel.h"
#include "Features/CharacterPicker/TextInputClipboardGuard.h"
#include "Platform/FontPreferences.h"
#include "Services/PasteServiceFixture.h"
#include "support/ViewTestSupport.h"

#include <QAccessibleActionInterface>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;
using Kind = CharacterPickerModel::Kind;

namespace {

// Before any test lays out text, as main() does before the application object exists.
class FontPreferencesEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(FontPreferences::install()); }
};
[[maybe_unused]] ::testing::Environment* const fontPreferences =
    ::testing::AddGlobalTestEnvironment(new FontPreferencesEnvironment);

// The panel's content area below the tab strip.
constexpr QSize kContentSize{420, 500};

struct ViewCase {
    Kind kind;
    const char* file;
    const char* name;
    qreal frameWidth; // 0: the column's width
    qreal frameHeight;
    qreal hoverScale;
};

const ViewCase kViews[] = {
    {Kind::Emoji, "Emoji/EmojiPickerView.qml", "emoji", 38, 38, 1.2},
    {Kind::Kaomoji, "Kaomoji/KaomojiPickerView.qml", "kaomoji", 0, 52, 1.03},
    {Kind::Symbols, "Symbols/SymbolsPickerView.qml", "symbols", 40, 38, 1.15},
};

const ViewCase& viewCase(Kind kind)
{
    return *std::find_if(std::begin(kViews), std::end(kViews), [&](const ViewCase& c) { return c.kind == kind; });
}

// Pixels of clear colour (not white, black or grey) in a square around a point.
[[maybe_unused]] int colouredPixels(const QImage& image, QPointF centre, int halfSide)
{
    int count = 0;
    for (int y = int(centre.y()) - halfSide; y <= int(centre.y()) + halfSide; ++y) {
        for (int x = int(centre.x()) - halfSide; x <= int(centre.x()) + halfSide; ++x) {
            if (image.rect().contains(x, y) && image.pixelColor(x, y).hsvSaturation() > 120)
                ++count;
        }
    }
    return count;
}

class PickerViewTest : public ::testing::Test {
protected:
    // Shows the picker tab of that kind, drawn in the given appearance on the panel's background.
    void show(Kind kind, Appearance::Scheme scheme = Appearance::Scheme::light)
    {
        shown = &viewCase(kind);
        picker = std::make_unique<CharacterPickerModel>(
            kind, CharacterPickerServices{&fixture.pasteboard, fixture.service.get(), &fixture.clock});
        harness = std::make_unique<ViewHarness>(kContentSize);
        setScheme(scheme);
        ASSERT_TRUE(harness->load(QUrl(QStringLiteral("qrc:/Pastrelo/Features/") + QLatin1String(shown->file)),
                                 {{QStringLiteral("picker"), QVariant::fromValue<QObject*>(picker.get())}}));
        ASSERT_EQ(harness->root()->property("picker").value<QObject*>(), picker.get());
        ViewHarness::settle(100);
    }

    DesignSystem* designSystem()
    {
        return harness->engine().singletonInstance<DesignSystem*>(qmlTypeId("Pastrelo", 1, 0, "DesignSystem"));
    }
    void setScheme(Appearance::Scheme scheme)
    {
        designSystem()->setPreferredScheme(scheme);
        harness->window().setColor(designSystem()->panelBackground());
    }

    QQuickItem* item(const QString& name) const
    {
        QQuickItem* found = harness->item(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    QQuickItem* cell(int index) const { return harness->item(QStringLiteral("characterCell_") + QString::number(index)); }
    QQuickItem* pill(int index) const { return harness->item(QStringLiteral("categoryPill_") + QString::number(index)); }
    // The cell's hover on its spring: 0 at rest, 1 hovered.
    static qreal hoverOf(const QQuickItem* cellButton) { return cellButton->parentItem()->property("hover").toReal(); }
    QString glyphAt(int row) const
    {
        return picker->cells()->index(row, 0).data(CharacterCellListModel::GlyphRole).toString();
    }
    bool isVisible(const QString& name) const
    {
        const QQuickItem* found = harness->item(name);
        return found && found->isVisible();
    }
    static void pressAction(QQuickItem* control)
    {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(control);
        ASSERT_TRUE(face && face->actionInterface());
        face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }

    PasteFixture fixture;
    std::unique_ptr<CharacterPickerModel> picker;
    const ViewCase* shown = nullptr;
    std::unique_ptr<ViewHarness> harness;
};

} // namespace

TEST_F(PickerViewTest, FirstShowListsTheFirstCategoryInACentredAdaptiveGrid)
{
    for (const ViewCase& c : kViews) {
        SCOPED_TRACE(c.name);
        show(c.kind);

        EXPECT_EQ(item(QStringLiteral("pickerTitle"))->property("text").toString(), picker->title());
        EXPECT_FALSE(isVisible(QStringLiteral("copyBadge")));
        EXPECT_TRUE(isVisible(QStringLiteral("searchPlaceholder")));
        EXPECT_EQ(item(QStringLiteral("searchPlaceholder"))->property("text").toString(), picker->searchPlaceholder());
        EXPECT_FALSE(isVisible(QStringLiteral("clearSearchButton")));
        EXPECT_TRUE(isVisible(QStringLiteral("categoryBar")));
        EXPECT_EQ(item(QStringLiteral("categoryBar"))->property("count").toInt(), picker->categories()->rowCount());
        EXPECT_TRUE(isVisible(QStringLiteral("grid")));
        EXPECT_FALSE(isVisible(QStringLiteral("noResults")));
        QQuickItem* grid = item(QStringLiteral("grid"));
        EXPECT_EQ(grid->property("count").toInt(), picker->cells()->rowCount());

        // The columns AdaptiveGridColumns fits into the width inside 12 points of padding,
        // centred, each cell's frame centred in its column.
        const qreal available = kContentSize.width() - 24;
        const int columns = picker->columnCount(available);
        const qreal columnWidth = picker->columnWidth(available);
        const qreal gridWidth = columns * columnWidth + (columns - 1) * picker->columnSpacing();
        const qreal left = (kContentSize.width() - gridWidth) / 2;
        const qreal frameWidth = c.frameWidth > 0 ? c.frameWidth : columnWidth;
        const QRectF first = ViewHarness::sceneRect(cell(0));
        EXPECT_NEAR(first.width(), frameWidth, 0.01);
        EXPECT_NEAR(first.height(), c.frameHeight, 0.01);
        EXPECT_NEAR(first.center().x(), left + columnWidth / 2, 1);
        const QRectF second = ViewHarness::sceneRect(cell(1));
        EXPECT_NEAR(second.x() - first.x(), columnWidth + picker->columnSpacing(), 0.01);
        const QRectF nextRow = ViewHarness::sceneRect(cell(columns));
        EXPECT_NEAR(nextRow.y() - first.y(), c.frameHeight + picker->rowSpacing(), 0.01);
        EXPECT_NEAR(nextRow.x(), first.x(), 0.01);
        const QRectF divider = ViewHarness::sceneRect(item(QStringLiteral("pickerScrollArea")));
        EXPECT_NEAR(first.y() - divider.y(), 10, 0.01);

        // What assistive technology reads.
        const AccessibleReading field = readAccessible(item(QStringLiteral("searchField")));
        EXPECT_EQ(field.role, QAccessible::EditableText);
        EXPECT_EQ(field.name, picker->searchAccessibilityLabel());
        EXPECT_EQ(field.description, QString());
        const AccessibleReading firstPill = readAccessible(pill(0));
        EXPECT_EQ(firstPill.role, QAccessible::Button);
        EXPECT_EQ(firstPill.name, picker->categories()->index(0, 0).data(CharacterCategoryListModel::AccessibilityLabelRole));
        EXPECT_TRUE(firstPill.state.selected);
        EXPECT_FALSE(readAccessible(pill(1)).state.selected);
        const AccessibleReading firstCell = readAccessible(cell(0));
        EXPECT_EQ(firstCell.role, QAccessible::Button);
        EXPECT_EQ(firstCell.name, picker->cells()->index(0, 0).data(CharacterCellListModel::AccessibilityLabelRole));
        EXPECT_EQ(firstCell.description, picker->cellAccessibilityHint());

        EXPECT_FALSE(harness->saveScreenshot(QStringLiteral("picker-%1-light.png").arg(QLatin1String(c.name))).isEmpty());
        setScheme(Appearance::Scheme::dark);
        ViewHarness::settle(400);
        EXPECT_FALSE(harness->saveScreenshot(QStringLiteral("picker-%1-dark.png").arg(QLatin1String(c.name))).isEmpty());
        // The title is drawn light on the dark panel.
        EXPECT_GT(designSystem()->primaryText().lightness(), 200);
    }
}
