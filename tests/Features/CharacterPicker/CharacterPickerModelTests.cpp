// The picker tabs' model: texts, filter state, pills, cells, hover, grid, and the copy that
// hands a glyph to the paste service, on a virtual clock with a clipboard in memory.
#include "Features/CharacterPicker/CharacterPickerModel.h"
#include "Features/Emoji/EmojiPickerModel.h"
#include "Features/Kaomoji/KaomojiPickerModel.h"
#include "Features/Symbols/SymbolsPickerModel.h"

#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Platform/Paths.h"
#include "Services/PasteServiceFixture.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;
using Kind = CharacterPickerModel::Kind;

namespace {

QStringList column(const QAbstractItemModel& model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toString();
    return values;
}

QList<bool> flags(const QAbstractItemModel& model, int role)
{
    QList<bool> values;
    for (int row = 0; row < model.rowCount(); ++row)
        values << model.index(row, 0).data(role).toBool();
    return values;
}

// A picker on the paste fixture's clipboard, paste service and clock, with both list models
// checked by Qt's model tester throughout.
struct Picker {
    explicit Picker(PasteFixture& fixture, Kind kind = Kind::Emoji)
        : model(kind, {&fixture.pasteboard, fixture.service.get(), &fixture.clock})
    {
    }
    CharacterPickerModel model;
    QAbstractItemModelTester cellsTester{model.cells(), QAbstractItemModelTester::FailureReportingMode::Fatal};
    QAbstractItemModelTester pillsTester{model.categories(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

} // namespace

TEST(CharacterPickerModel, EachPickerStartsOnItsFirstCategoryWithItsOwnTexts)
{
    struct Expected {
        Kind kind;
        QString title, placeholder, searchLabel, hint, noResultsSymbol, noResultsText, firstPillLabel;
        int firstCategoryRows;
        qreal minimum, maximum, spacing, rowSpacing;
    };
    const std::vector<Expected> pickers{
        {Kind::Emoji, QStringLiteral("Emoji"), QStringLiteral("Search emoji (e.g. fire, laugh, coffee)..."),
         QStringLiteral("Search emoji"), QStringLiteral("Double-tap to copy emoji"), QStringLiteral("face.dashed"),
         QStringLiteral("No emojis found"), QStringLiteral("Smileys emoji category"), 62, 36, 44, 6, 6},
        {Kind::Kaomoji, QStringLiteral("Kaomoji"), QStringLiteral("Search kaomoji (e.g. shrug, flip, bear, love)..."),
         QStringLiteral("Search kaomoji"), QStringLiteral("Double-tap to copy kaomoji"),
         QStringLiteral("character.bubble"), QStringLiteral("No kaomoji found"),
         QStringLiteral("Happy kaomoji category"), 10, 110, 180, 8, 8},
        {Kind::Symbols, QStringLiteral("Symbols"),
         QStringLiteral("Search symbols (e.g. arrow, check, euro, infinity)..."), QStringLiteral("Search symbols"),
         QStringLiteral("Double-tap to copy symbol"), QStringLiteral("textformat"), QStringLiteral("No symbols found"),
         QStringLiteral("Arrows symbols category"), 20, 38, 46, 6, 6},
    };
    PasteFixture fixture;
    for (const Expected& e : pickers) {
        SCOPED_TRACE(e.title.toStdString());
        Picker picker(fixture, e.kind);
        CharacterPickerModel& m = picker.model;
        EXPECT_EQ(m.title(), e.title);
        EXPECT_EQ(m.searchPlaceholder(), e.placeholder);
        EXPECT_EQ(m.searchAccessibilityLabel(), e.searchLabel);
        EXPECT_EQ(m.cellAccessibilityHint(), e.hint);
        EXPECT_EQ(m.noResultsSymbol(), e.noResultsSymbol);
        EXPECT_EQ(m.noResultsText(), e.noResultsText);
        EXPECT_EQ(m.columnMinimum(), e.minimum);
        EXPECT_EQ(m.columnMaximum(), e.maximum);
        EXPECT_EQ(m.columnSpacing(), e.spacing);
        EXPECT_EQ(m.rowSpacing(), e.rowSpacing);

        EXPECT_TRUE(m.searchQuery().isEmpty());
        EXPECT_FALSE(m.isSearching());
        EXPECT_EQ(m.selectedCategoryIndex(), 0);
        EXPECT_TRUE(m.hoveredGlyph().isEmpty());
        EXPECT_FALSE(m.isBadgeShown());
        EXPECT_TRUE(m.hasResults());
        EXPECT_EQ(m.cells()->rowCount(), e.firstCategoryRows);
        EXPECT_EQ(m.categories()->index(0, 0).data(CharacterCategoryListModel::AccessibilityLabelRole).toString(),
                  e.firstPillLabel);
        QList<bool> selected(m.categories()->rowCount(), false);
        selected[0] = true;
        EXPECT_EQ(flags(*m.categories(), CharacterCategoryListModel::IsSelectedRole), selected);
    }

    // The views make them with no arguments.
    EmojiPickerModel emoji;
    KaomojiPickerModel kaomoji;
    SymbolsPickerModel symbols;
    EXPECT_EQ(emoji.kind(), Kind::Emoji);
    EXPECT_EQ(kaomoji.kind(), Kind::Kaomoji);
    EXPECT_EQ(symbols.kind(), Kind::Symbols);
    EXPECT_EQ(column(*symbols.categories(), CharacterCategoryListModel::IconRole).first(), QStringLiteral("arrow.right"));
}

TEST(CharacterPickerModel, CellsChangeOnlyWhenTheCategoryOrQueryChangesTheResult)
{
    PasteFixture fixture;
    Picker picker(fixture);
    CharacterPickerModel& m = picker.model;
    // The grid hears of a new result as changed, added and removed cells, never as a reset
    // (it would make every cell again).
    QSignalSpy resets(m.cells(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(m.cells(), &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(m.cells(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(m.cells(), &QAbstractItemModel::rowsRemoved);
    const auto notices = [&] { return changed.size() + inserted.size() + removed.size(); };
    QSignalSpy queryChanges(&m, &CharacterPickerModel::searchQueryChanged);
    QSignalSpy resultsChanges(&m, &CharacterPickerModel::hasResultsChanged);

    m.selectCategory(2); // Hearts, fewer than the Smileys
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(inserted.size(), 0);
    EXPECT_EQ(m.cells()->rowCount(), 29);
    EXPECT_EQ(flags(*m.categories(), CharacterCategoryListModel::IsSelectedRole),
              (QList<bool>{false, false, true, false, false, false}));
    m.selectCategory(2);
    m.selectCategory(6);
    m.selectCategory(-1);
    EXPECT_EQ(notices(), 2);
    EXPECT_EQ(m.selectedCategoryIndex(), 2);

    m.setSearchQuery(QStringLiteral("heart"));
    EXPECT_TRUE(m.isSearching());
    EXPECT_EQ(queryChanges.size(), 1);
    EXPECT_EQ(notices(), 4);
    EXPECT_EQ(m.cells()->rowCount(), 24);
    // Another query with the same result, and a pill chosen while searching: the grid stays.
    m.setSearchQuery(QStringLiteral("HEART"));
    m.selectCategory(3);
    EXPECT_EQ(notices(), 4);
    EXPECT_EQ(m.selectedCategoryIndex(), 3);

    m.setSearchQuery(QStringLiteral("zzzz"));
    EXPECT_FALSE(m.hasResults());
    EXPECT_EQ(resultsChanges.size(), 1);
    // Clearing brings back the chosen category (Nature).
    m.clearSearch();
    EXPECT_FALSE(m.isSearching());
    EXPECT_TRUE(m.hasResults());
    EXPECT_EQ(resultsChanges.size(), 2);
    EXPECT_EQ(m.cells()->rowCount(), 30);
    EXPECT_EQ(m.cells()->index(0, 0).data(CharacterCellListModel::NameRole).toString(), QStringLiteral("Dog Face"));
    // From nothing, the Nature cells come in as added ones.
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(resets.size(), 0);
}

TEST(CharacterPickerModel, CellsCarryTheirLabelsAndTooltips)
{
    PasteFixture fixture;
    Picker emoji(fixture, Kind::Emoji);
    const QModelIndex grinning = emoji.model.cells()->index(0, 0);
    EXPECT_EQ(grinning.data(CharacterCellListModel::GlyphRole).toString(), QStringLiteral("\U0001F600"));
    EXPECT_EQ(grinning.data(CharacterCellListModel::AccessibilityLabelRole).toString(),
              QStringLiteral("Grinning Face emoji, \U0001F600"));
    EXPECT_EQ(grinning.data(CharacterCellListModel::ToolTipRole).toString(), QStringLiteral("Grinning Face"));

    Picker kaomoji(fixture, Kind::Kaomoji);
    const QModelIndex flower = kaomoji.model.cells()->index(0, 0);
    EXPECT_EQ(flower.data(CharacterCellListModel::AccessibilityLabelRole).toString(),
              QStringLiteral("Flower Smile kaomoji, (\u273F\u25E0\u203F\u25E0)"));
    EXPECT_TRUE(flower.data(CharacterCellListModel::ToolTipRole).toString().isEmpty());

    Picker symbols(fixture, Kind::Symbols);
    EXPECT_EQ(symbols.model.cells()->index(0, 0).data(CharacterCellListModel::AccessibilityLabelRole).toString(),
              QStringLiteral("Right Arrow symbol, \u2192"));

    // A joined emoji is drawn without the selector that splits it; it is copied whole.
    emoji.model.selectCategory(2);
    const QModelIndex onFire = emoji.model.cells()->index(10, 0);
    EXPECT_EQ(onFire.data(CharacterCellListModel::GlyphRole).toString(), QStringLiteral("\u2764\uFE0F\u200D\U0001F525"));
    EXPECT_EQ(onFire.data(CharacterCellListModel::DisplayGlyphRole).toString(), QStringLiteral("\u2764\u200D\U0001F525"));
}

TEST(CharacterPickerModel, HoverMarksEveryCellOfTheGlyphAndLeavingClearsIt)
{
    PasteFixture fixture;
    Picker picker(fixture, Kind::Symbols);
    CharacterPickerModel& m = picker.model;
    m.setSearchQuery(QStringLiteral("\u03C0")); // pi, in Math and in Greek
    ASSERT_EQ(m.cells()->rowCount(), 2);
    QSignalSpy changes(m.cells(), &QAbstractItemModel::dataChanged);

    m.hoverEntered(QStringLiteral("\u03C0"));
    EXPECT_EQ(m.hoveredGlyph(), QStringLiteral("\u03C0"));
    EXPECT_EQ(flags(*m.cells(), CharacterCellListModel::IsHoveredRole), (QList<bool>{true, true}));
    EXPECT_EQ(changes.size(), 2);
    EXPECT_EQ(changes.at(0).at(2).value<QList<int>>(), QList<int>{CharacterCellListModel::IsHoveredRole});

    m.hoverExited();
    EXPECT_TRUE(m.hoveredGlyph().isEmpty());
    EXPECT_EQ(flags(*m.cells(), CharacterCellListModel::IsHoveredRole), (QList<bool>{false, false}));
    EXPECT_EQ(changes.size(), 4);
    m.hoverExited();
    EXPECT_EQ(changes.size(), 4);
}

TEST(CharacterPickerModel, GridFitsAdaptiveColumnsIntoTheWidth)
{
    struct Case {
        Kind kind;
        qreal width;
        int columns;
        qreal columnWidth;
    };
    const std::vector<Case> cases{
        {Kind::Emoji, 396, 9, (396 - 8 * 6) / 9.0},   // 9 × 36 + 8 × 6 = 372 fits, 10 columns would not
        {Kind::Emoji, 84, 2, 39},                     // one spare point each
        {Kind::Emoji, 77, 1, 44},                     // widened only up to the maximum
        {Kind::Emoji, 10, 1, 36},                     // never below the minimum
        {Kind::Kaomoji, 396, 3, (396 - 2 * 8) / 3.0}, // 3 × 110 + 16 = 346
        {Kind::Kaomoji, 227, 1, 180},
        {Kind::Kaomoji, 228, 2, 110},
        {Kind::Symbols, 396, 9, (396 - 8 * 6) / 9.0}, // 9 × 38 + 48 = 390
        {Kind::Symbols, -5, 1, 38},
    };
    PasteFixture fixture;
    for (const Case& c : cases) {
        Picker picker(fixture, c.kind);
        SCOPED_TRACE(picker.model.title().toStdString() + " at " + std::to_string(c.width));
        EXPECT_EQ(picker.model.columnCount(c.width), c.columns);
        EXPECT_DOUBLE_EQ(picker.model.columnWidth(c.width), c.columnWidth);
    }
}

TEST(CharacterPickerModel, CopyWritesTheGlyphShowsTheBadgeAndPastesIt)
{
    PasteFixture fixture;
    Picker picker(fixture);
    CharacterPickerModel& m = picker.model;
    QSignalSpy badge(&m, &CharacterPickerModel::copiedGlyphChanged);
    const QString grinning = QStringLiteral("\U0001F600");

    m.copy(grinning);
    // Our write first, then the paste service's bracketed one, all in this turn.
    EXPECT_EQ(fixture.log.lines, (QStringList{QStringLiteral("0 write text/plain"), QStringLiteral("0 will-write"),
                                              QStringLiteral("0 write text/plain"), QStringLiteral("0 hide-panel"),
                                              QStringLiteral("0 activate org.example.Editor")}));
    EXPECT_EQ(fixture.pasteboard.writes().first(),
              (QList<PasteboardRepresentation>{{Pasteboard::kPlainTextType, grinning.toUtf8()}}));
    EXPECT_EQ(fixture.pasteboard.content(Pasteboard::kPlainTextType), grinning.toUtf8());
    EXPECT_TRUE(m.isBadgeShown());
    EXPECT_EQ(m.copiedGlyph(), grinning);
    EXPECT_EQ(m.badgeText(), QStringLiteral("Copied ") + grinning);
    EXPECT_EQ(badge.size(), 1);

    fixture.clock.advanceTo(1499ms);
    EXPECT_TRUE(fixture.log.lines.contains(QStringLiteral("220 key-down")));
    EXPECT_EQ(fixture.log.lines.last(), QStringLiteral("370 did-write"));
    EXPECT_TRUE(m.isBadgeShown());
    fixture.clock.advanceTo(1500ms);
    EXPECT_FALSE(m.isBadgeShown());
    EXPECT_TRUE(m.badgeText().isEmpty());
    EXPECT_EQ(badge.size(), 2);
    // The glyph stays on the clipboard.
    EXPECT_EQ(fixture.pasteboard.content(Pasteboard::kPlainTextType), grinning.toUtf8());
}

TEST(CharacterPickerModel, EachBadgeEndsWithTheTimerOfTheCopyThatShowedIt)
{
    PasteFixture fixture;
    Picker picker(fixture, Kind::Symbols);
    CharacterPickerModel& m = picker.model;
    const QString arrow = QStringLiteral("\u2192");
    const QString euro = QStringLiteral("\u20AC");

    // The same glyph again does not extend the badge: the first timer ends it.
    m.copy(arrow);
    fixture.clock.advanceTo(1000ms);
    m.copy(arrow);
    fixture.clock.advanceTo(1500ms);
    EXPECT_FALSE(m.isBadgeShown());

    // Another glyph takes the badge over, and its own timer ends it.
    fixture.clock.advanceTo(2000ms);
    m.copy(arrow);
    fixture.clock.advanceTo(2600ms);
    m.copy(euro);
    EXPECT_EQ(m.badgeText(), QStringLiteral("Copied \u20AC"));
    fixture.clock.advanceTo(3500ms);
    EXPECT_EQ(m.copiedGlyph(), euro);
    fixture.clock.advanceTo(4100ms);
    EXPECT_FALSE(m.isBadgeShown());

    // The kaomoji badge does not show the glyph.
    Picker kaomoji(fixture, Kind::Kaomoji);
    kaomoji.model.copy(QStringLiteral("(T_T)"));
    EXPECT_EQ(kaomoji.model.badgeText(), QStringLiteral("Copied!"));
}

TEST(CharacterPickerModel, BadgeResetDiesWithTheModel)
{
    // The reset is scheduled with the model as its context, so it never runs on a model that is gone.
    struct ContextRecorder : ManualScheduler {
        QList<QObject*> contexts;
        void after(std::chrono::milliseconds delay, QObject* context, Work work) override
        {
            contexts.append(context);
            ManualScheduler::after(delay, context, std::move(work));
        }
    };
    PasteFixture fixture;
    ContextRecorder clock;
    auto model = std::make_unique<CharacterPickerModel>(
        Kind::Emoji, CharacterPickerServices{&fixture.pasteboard, fixture.service.get(), &clock});
    model->copy(QStringLiteral("\U0001F600"));
    ASSERT_EQ(clock.contexts.size(), 1);
    EXPECT_EQ(clock.contexts.first(), model.get());
    model.reset();
    clock.runAll();
    EXPECT_EQ(clock.pending(), 0u);
}

namespace {

// The capture pipeline on the fixture's clipboard, with a real store on a database file.
class PickerAndMonitor : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(Paths::dataHome() + QStringLiteral("/Pastrelo")).removeRecursively();
        database.open();
        DatabaseMigration::migrate(database.db());
        store = std::make_unique<ClipboardStore>(ClipboardRepository(database.db()));
        monitor = std::make_unique<ClipboardMonitor>(*store, fixture.pasteboard, fixture.workspace, ClipboardReader());
    }

    QStringList history() const
    {
        QStringList texts;
        for (const ClipboardItem& item : store->items())
            texts << item.text.value_or(QString());
        return texts;
    }

    // Polls as the monitor's timer would, every half second up to `until`.
    void pollUntil(std::chrono::milliseconds until)
    {
        while (fixture.clock.now() < until) {
            monitor->checkPasteboard();
            fixture.clock.advanceBy(std::min<std::chrono::milliseconds>(ClipboardMonitor::pollInterval,
                                                                        until - fixture.clock.now()));
        }
        monitor->checkPasteboard();
    }

    PasteFixture fixture;
    DatabaseManager database{[] { return Paths::dataHome(); }};
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<ClipboardMonitor> monitor;
};

} // namespace

TEST_F(PickerAndMonitor, PastedGlyphNeverEntersTheHistory)
{
    Picker picker(fixture);
    picker.model.copy(QStringLiteral("\U0001F525"));
    pollUntil(2000ms);
    EXPECT_TRUE(fixture.log.lines.contains(QStringLiteral("220 key-down")));
    EXPECT_TRUE(history().isEmpty());
    EXPECT_EQ(monitor->lastChangeCount(), fixture.pasteboard.changeCount());
}

TEST_F(PickerAndMonitor, GlyphThePasteServiceDoesNotWriteIsACopyLikeAnyOther)
{
    Picker picker(fixture, Kind::Kaomoji);
    // Without the permission (auto-insert on) the service shows its alert and writes nothing.
    fixture.trusted = false;
    picker.model.copy(QStringLiteral("(T_T)"));
    EXPECT_EQ(fixture.alerts.size(), 1);
    EXPECT_TRUE(picker.model.isBadgeShown());
    pollUntil(500ms);
    EXPECT_EQ(history(), QStringList{QStringLiteral("(T_T)")});

    // Auto-insert off: the service writes without a keystroke and its bracket ends after
    // 0.15 s; a glyph picked 0.2 s after that paste is dropped (0.35 s) but stays on the clipboard.
    fixture.settings.assistiveAutoInsert = false;
    picker.model.copy(QStringLiteral("(O_O)"));
    fixture.clock.advanceBy(200ms);
    picker.model.copy(QStringLiteral("(o_O)"));
    EXPECT_EQ(fixture.pasteboard.string(), QStringLiteral("(o_O)"));
    pollUntil(fixture.clock.now() + 1000ms);
    EXPECT_EQ(history(), (QStringList{QStringLiteral("(o_O)"), QStringLiteral("(T_T)")}));

    // A glyph dropped while a paste is still under way is taken in with that paste's write: it is
    // left on the clipboard, neither pasted nor recorded.
    fixture.trusted = true;
    picker.model.copy(QStringLiteral("(V)(°,,,,°)(V)"));
    fixture.clock.advanceBy(100ms);
    picker.model.copy(QStringLiteral("(O_O)"));
    pollUntil(fixture.clock.now() + 1000ms);
    EXPECT_EQ(fixture.pasteboard.string(), QStringLiteral("(O_O)"));
    EXPECT_EQ(history(), (QStringList{QStringLiteral("(o_O)"), QStringLiteral("(T_T)")}));
}
