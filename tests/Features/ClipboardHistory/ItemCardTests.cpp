// The item card's decisions, without drawing: masking, preview, click routing, texts, reveal.
#include "Features/ClipboardHistory/ClipboardItemRowModel.h"
#include "Features/ClipboardHistory/ItemCardRules.h"
#include "Features/ClipboardHistory/SensitiveDisplayPolicy.h"

#include "Platform/NotificationCenter.h"
#include "Platform/SystemLog.h"
#include "Repositories/SettingsRepository.h"
#include "Services/PasteServiceFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pastrelo;
using namespace pastrelo::test;
using ItemCardRules::Callback;
using ItemCardRules::PreviewKind;

namespace {

// U+2022 is a single UTF-16 unit, so a mask of n bullets has length n, and removing this string
// from a masked text leaves just the characters that were let through.
const QString kBullet = QStringLiteral("\u2022");

QString bulletsOf(int n)
{
    return kBullet.repeated(n);
}

// Each call draws a new id, so two items built with the same text still count as different items;
// a test that needs the same item again has to copy it. The time is fixed, so created items don't
// differ by when the test ran. Passing std::nullopt as the app gives an item with no known source,
// which later tests use for a card without a header.
ClipboardItem item(ClipboardType type, std::optional<QString> text, bool sensitive = false,
                   std::optional<QString> app = QStringLiteral("Editor"))
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'750'000'000);
    return ClipboardItem(QUuid::createUuid(), type, now, now, std::move(text), std::nullopt, std::nullopt,
                         std::move(app), std::nullopt, false, false, sensitive, std::nullopt);
}

// Comparing names instead of enum values lets a failed check print the calls in order as readable
// words. They are the same words CardTest records for the model's signals.
QStringList names(const std::vector<Callback>& calls)
{
    QStringList result;
    for (Callback call : calls)
        result.append(ItemCardRules::name(call));
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Display text

TEST(ItemCardText, MaskingCountsGraphemeClustersAndClamps)
{
    // Each of these is one character: a flag, a family joined by zero-width joiners, a skin
    // tone, a letter with two combining marks.
    const QString flag = QStringLiteral("\U0001F1EB\U0001F1F7");
    // Three emoji of two units each and two joiners make 8 units for one visible character. The
    // flag and the thumb take 4 units each and the marked letter 3, so counting units or code
    // points would give other mask lengths than the table expects.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
    const QString marked = QStringLiteral("e\u0301\u0323");

    // Each row is run as a sensitive, unrevealed item; the same text is then checked revealed and
    // not sensitive.
    struct Case {
        QString text;
        SensitiveContentAction action;
        QString expected;
    };
    const auto hide = SensitiveContentAction::hide;
    const auto first3 = SensitiveContentAction::showFirstThree;
    // Under hide the mask has one bullet per character, held between 12 and 24: 5 characters give
    // 12, 18 give 18, 30 give 24. Under showFirstThree the bullets stand for the characters after
    // the third, held between 10 and 20: 15 characters leave 12, while 8 leave 5 and are raised to
    // 10. The mixed row has 4 joined characters and 18 letters and digits, so 22 - 3 = 19 bullets.
    // The lower limits keep a short or empty text from showing its length.
    const Case cases[] = {
        {QStringLiteral("abcde"), hide, bulletsOf(12)},
        {QString(18, QLatin1Char('x')), hide, bulletsOf(18)},
        {QString(30, QLatin1Char('x')), hide, bulletsOf(24)},
        {QString(), hide, bulletsOf(12)},
        {QStringLiteral("abcdefgh"), first3, QStringLiteral("abc") + bulletsOf(10)},
        {QStringLiteral("abcdefghijklmno"), first3, QStringLiteral("abc") + bulletsOf(12)},
        {QString(40, QLatin1Char('y')), first3, QStringLiteral("yyy") + bulletsOf(20)},
        {QStringLiteral("ab"), first3, QStringLiteral("ab") + bulletsOf(10)},
        {QString(), first3, bulletsOf(10)},
        // Clusters, not code units: 18 emoji of 4 to 8 units are 18 characters.
        {family.repeated(18), hide, bulletsOf(18)},
        {flag + family + thumb + marked + QStringLiteral("secretpassword1234"), first3,
         flag + family + thumb + bulletsOf(19)},
        {marked.repeated(3) + QStringLiteral("zz"), first3, marked.repeated(3) + bulletsOf(10)},
        {QStringLiteral("shown as is"), SensitiveContentAction::show, QStringLiteral("shown as is")},
        {QStringLiteral("shown as is"), SensitiveContentAction::dontCopy, QStringLiteral("shown as is")},
    };
    for (const Case& c : cases) {
        // The item carries its own sensitive flag, yet the last check in this loop passes false
        // for sensitivity and gets the plain text. displayText follows the decision handed to it
        // and doesn't look at the flag again.
        const ClipboardItem sensitive = item(ClipboardType::text, c.text, true);
        EXPECT_EQ(ItemCardRules::displayText(sensitive, true, false, c.action), c.expected)
            << c.text.toStdString() << " / " << rawValue(c.action).toStdString();
        // Revealed, or not sensitive: the text itself.
        EXPECT_EQ(ItemCardRules::displayText(sensitive, true, true, c.action), c.text);
        EXPECT_EQ(ItemCardRules::displayText(sensitive, false, false, c.action), c.text);
    }
}

// Works on maskedText directly and checks a property, not exact strings: whatever is left after
// the bullets are taken out must be a prefix of the secret. Under hide nothing is left, and an
// empty string is a prefix of any text.
TEST(ItemCardText, NoCharacterBeyondTheFirstThreeReachesTheMask)
{
    const QString secret = QStringLiteral("hunter2-\U0001F511-correct-horse");
    for (SensitiveContentAction action : {SensitiveContentAction::hide, SensitiveContentAction::showFirstThree}) {
        const QString shown = ItemCardRules::maskedText(secret, action);
        QString rest = shown;
        rest.remove(kBullet);
        EXPECT_TRUE(secret.startsWith(rest)) << shown.toStdString();
        // size() counts UTF-16 units. That equals characters here because the secret opens with
        // plain letters, so "hun" is the most that may remain; a secret opening with emoji would
        // need a larger bound.
        EXPECT_LE(rest.size(), 3);
    }
}

// The title replaces a text that is absent, not one that is empty: an empty string is still
// masked, as 12 bullets under hide in the table above. The items are flagged sensitive and
// unrevealed, so a mask would show up here if titles went through it.
TEST(ItemCardText, ItemsWithoutTextShowTheirTypeTitle)
{
    const std::pair<ClipboardType, const char*> cases[] = {
        {ClipboardType::text, "Text"},   {ClipboardType::richText, "Richtext"}, {ClipboardType::url, "Url"},
        {ClipboardType::image, "Image"}, {ClipboardType::file, "File"},         {ClipboardType::unknown, "Unknown"},
    };
    for (const auto& [type, title] : cases) {
        // Masking never applies to a title.
        EXPECT_EQ(ItemCardRules::displayText(item(type, std::nullopt, true), true, false, SensitiveContentAction::hide),
                  QString::fromUtf8(title));
    }
}

TEST(ItemCardText, ShownTextIsCutAtAClusterBoundary)
{
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // 8 units
    // The two leading letters shift the families off multiples of 8, so a cut at a round unit
    // count is likely to land inside one. The whole text is 2 + 8 * 1000 = 8002 units and has to
    // stay longer than maxShownLength for the cut to happen at all.
    const QString longText = QStringLiteral("ab") + family.repeated(1000);
    const QString shown = ItemCardRules::shownPrefix(longText);
    EXPECT_LE(shown.size(), ItemCardRules::maxShownLength);
    // Together with the upper bound this pins the cut to the last cluster boundary that fits: less
    // than one whole family of 8 units may be given up. Without it, a prefix of just "ab" would
    // pass.
    EXPECT_GT(shown.size(), ItemCardRules::maxShownLength - family.size());
    EXPECT_EQ((shown.size() - 2) % family.size(), 0) << "a joined family was split";
    EXPECT_EQ(ItemCardRules::shownPrefix(QStringLiteral("short")), QStringLiteral("short"));
}

// ---------------------------------------------------------------------------------------------
// Sensitivity, preview

TEST(ItemCardSensitivity, RulesInOrderAndTheDetectorOnlyWhenNeeded)
{
    int runs = 0;
    // Counts its runs, so the table can tell a verdict reached by an earlier rule from one that
    // needed the text to be scanned.
    auto detector = [&](const QString& text) {
        ++runs;
        return text == QLatin1String("flagged by detector");
    };
    // The text is harmless and the item isn't flagged, so only the source application's identifier
    // can make this one sensitive.
    ClipboardItem fromManager = item(ClipboardType::text, QStringLiteral("plain"));
    fromManager.sourceBundleIdentifier = QStringLiteral("org.keepassxc.KeePassXC");
    struct Case {
        ClipboardItem item;
        bool detection;
        bool sensitive;
        int detectorRuns;
    };
    // The rows follow the order of the rules. With detection off nothing is sensitive, not even a
    // flagged item, and the detector stays idle. With it on, the item's flag and then its source
    // decide without a scan; only an item that passes both and has a text reaches the detector.
    // The image has no text, so it ends as not sensitive with 0 runs.
    const Case cases[] = {
        {item(ClipboardType::text, QStringLiteral("flagged by detector")), false, false, 0},
        {item(ClipboardType::text, QStringLiteral("plain"), true), false, false, 0},
        {item(ClipboardType::text, QStringLiteral("plain"), true), true, true, 0},
        {fromManager, true, true, 0},
        {item(ClipboardType::text, QStringLiteral("flagged by detector")), true, true, 1},
        {item(ClipboardType::text, QStringLiteral("plain")), true, false, 1},
        {item(ClipboardType::image, std::nullopt), true, false, 0},
    };
    for (const Case& c : cases) {
        // The counter is shared by all rows and has to start from zero for each.
        runs = 0;
        EXPECT_EQ(ItemCardRules::isSensitive(c.item, c.detection, detector), c.sensitive) << c.item.text.value_or(QString()).toStdString();
        EXPECT_EQ(runs, c.detectorRuns);
    }
}

TEST(ItemCardPreview, KindByItem)
{
    // Stands in for the disk: a path containing "gone" doesn't exist, any other does. No real
    // files are needed, and the rows choose the outcome by the path they use.
    ItemCardRules::FileProbe files{[](const QString& path) { return !path.contains(QLatin1String("gone")); }};
    // The path is set after construction because item() passes no image path. The text stays
    // absent, as it would for a picture.
    auto image = [](const char* path) {
        ClipboardItem result = item(ClipboardType::image, std::nullopt);
        result.imagePath = QString::fromUtf8(path);
        return result;
    };
    const QString gifLink = QStringLiteral("https://media.example.org/cat.gif");
    struct Case {
        const char* what;
        ClipboardItem item;
        bool masked;
        PreviewKind kind;
    };
    // A link ending in .gif becomes gifLink whether the item is of type url or text, but masking
    // takes that away and falls back to the plain kind of the item's type. For images the
    // extension is matched without regard to case, so a.GIF counts. A path whose file is gone
    // gives none, while an image with no path at all gives text, which shows the type title.
    const Case cases[] = {
        {"text", item(ClipboardType::text, QStringLiteral("hello")), false, PreviewKind::text},
        {"rich text", item(ClipboardType::richText, QStringLiteral("hello")), false, PreviewKind::text},
        {"link", item(ClipboardType::url, QStringLiteral("https://example.org")), false, PreviewKind::link},
        {"link without text", item(ClipboardType::url, std::nullopt), false, PreviewKind::link},
        {"GIF link", item(ClipboardType::url, gifLink), false, PreviewKind::gifLink},
        {"GIF link as text", item(ClipboardType::text, gifLink), false, PreviewKind::gifLink},
        {"masked GIF link", item(ClipboardType::url, gifLink, true), true, PreviewKind::link},
        {"masked GIF link as text", item(ClipboardType::text, gifLink, true), true, PreviewKind::text},
        {"image", image("/media/a.png"), false, PreviewKind::image},
        {"GIF file", image("/media/a.GIF"), false, PreviewKind::gifBytes},
        {"image gone", image("/media/gone.png"), false, PreviewKind::none},
        {"GIF gone", image("/media/gone.gif"), false, PreviewKind::none},
        {"image without path", item(ClipboardType::image, std::nullopt), false, PreviewKind::text},
        {"file", item(ClipboardType::file, QStringLiteral("/home/a.txt")), false, PreviewKind::text},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ItemCardRules::name(ItemCardRules::previewKind(c.item, c.masked, files)), ItemCardRules::name(c.kind))
            << c.what;
}

// ---------------------------------------------------------------------------------------------
// Click routing

TEST(ItemCardClicks, ContentClickTable)
{
    const auto none = Qt::NoModifier;
    const auto shift = Qt::ShiftModifier;
    // In Qt, ControlModifier is the Ctrl key on Linux and Windows and, by default, the Command key
    // on macOS, so one constant covers the selection key on each platform.
    const auto command = Qt::ControlModifier;
    const auto both = Qt::ShiftModifier | Qt::ControlModifier;
    // A default Presence has every optional callback connected; the variants below switch single
    // ones off. There is no flag for select or for deleteItem, as those two don't depend on being
    // present.
    ItemCardRules::Presence all;
    ItemCardRules::Presence noShift = all;
    noShift.shiftSelect = false;
    ItemCardRules::Presence noSelectors = all;
    noSelectors.shiftSelect = noSelectors.commandSelect = false;
    ItemCardRules::Presence noToggle = all;
    noToggle.toggleMultiSelect = false;
    ItemCardRules::Presence noClose = all;
    noClose.closeActions = false;
    // Option (Alt) and control (Super) are not selection keys.
    const auto alt = Qt::AltModifier;
    const auto meta = Qt::MetaModifier;

    struct Case {
        const char* what;
        Qt::KeyboardModifiers modifiers;
        // expanded means this card's own action row is open, anyExpanded that some card's row is,
        // this one included. A row with expanded true therefore also has anyExpanded true.
        bool selectionMode, inMultiSelect, expanded, anyExpanded;
        ItemCardRules::Presence presence;
        QStringList expected;
    };
    const QStringList select{QStringLiteral("select")};
    const QStringList toggle{QStringLiteral("toggleMultiSelect")};
    const QStringList shiftSel{QStringLiteral("shiftSelect")};
    const QStringList commandSel{QStringLiteral("commandSelect")};
    const QStringList close{QStringLiteral("closeActions")};
    // The first matching step wins: shift, then command, each only if its callback exists; then
    // the toggle if the card is in selection mode or in the multi-selection; then select, but only
    // outside both and with no row open. closeActions is added at the end when any row is open.
    // With shift and command held and no shiftSelect, the result is commandSelect. In selection
    // mode without a toggle nothing is called, because falling back to select would paste.
    const Case cases[] = {
        {"plain", none, false, false, false, false, all, select},
        {"alt and meta are plain", alt | meta, false, false, false, false, all, select},
        {"shift", shift, false, false, false, false, all, shiftSel},
        {"command", command, false, false, false, false, all, commandSel},
        {"shift wins over command", both, false, false, false, false, all, shiftSel},
        {"shift without its callback, command held", both, false, false, false, false, noShift, commandSel},
        {"shift without its callback", shift, false, false, false, false, noShift, select},
        {"neither callback, outside selection", both, false, false, false, false, noSelectors, select},
        {"neither callback, in selection mode", both, true, false, false, false, noSelectors, toggle},
        {"selection mode", none, true, false, false, false, all, toggle},
        {"in the multi-selection", none, false, true, false, false, all, toggle},
        {"selection mode without toggle", none, true, false, false, false, noToggle, {}},
        {"selection mode without toggle, row open", none, true, false, true, true, noToggle, close},
        {"own row open", none, false, false, true, true, all, close},
        {"another card's row open", none, false, false, false, true, all, close},
        {"another card's row open, no close callback", none, false, false, false, true, noClose, {}},
        {"own row open, no close callback", none, false, false, true, true, noClose, {}},
        {"shift with own row open", shift, false, false, true, true, all, shiftSel + close},
        // Whatever else it does, a click in the list closes the row open on another card.
        {"command with another row open", command, false, false, false, true, all, commandSel + close},
        {"toggle with another row open", none, true, false, false, true, all, toggle + close},
        {"toggle with own row open", none, true, true, true, true, all, toggle + close},
    };
    for (const Case& c : cases) {
        ItemCardRules::PressState press;
        press.modifiers = c.modifiers;
        press.isSelectionMode = c.selectionMode;
        press.isInMultiSelect = c.inMultiSelect;
        press.isActionsExpanded = c.expanded;
        press.anyActionsExpanded = c.anyExpanded;
        EXPECT_EQ(names(ItemCardRules::contentClick(press, c.presence)), c.expected) << c.what;
    }
}

// The table above gives chosen examples; this walks all 4096 combinations and checks rules that
// have to hold in each, so a change to the order of the steps can't slip through between two
// examples.
TEST(ItemCardClicks, EveryCombinationKeepsTheRules)
{
    // All 4 modifier sets x 64 presence sets x 16 states.
    for (int mods = 0; mods < 4; ++mods) {
        for (int present = 0; present < 64; ++present) {
            for (int state = 0; state < 16; ++state) {
                ItemCardRules::PressState press;
                // Bit 0 of mods is shift and bit 1 is control, so 3 holds both and 0 neither.
                press.modifiers = (mods & 1 ? Qt::ShiftModifier : Qt::NoModifier) | (mods & 2 ? Qt::ControlModifier : Qt::NoModifier);
                press.isSelectionMode = state & 1;
                press.isInMultiSelect = state & 2;
                press.isActionsExpanded = state & 4;
                // A card whose own row is open implies that some row is open. Without forcing
                // this, the loop would test a state the list can't be in. The price is that states
                // 4 to 7 repeat 12 to 15.
                press.anyActionsExpanded = (state & 8) || press.isActionsExpanded;
                ItemCardRules::Presence p;
                p.paste = present & 1;
                p.toggleMultiSelect = present & 2;
                p.shiftSelect = present & 4;
                p.commandSelect = present & 8;
                p.toggleActions = present & 16;
                p.closeActions = present & 32;
                const QStringList content = names(ItemCardRules::contentClick(press, p));
                const QStringList box = names(ItemCardRules::checkboxClick(press, p));
                // The three loop counters, to be read back as bits. "1/36/8" is shift held,
                // shiftSelect and closeActions present (4 + 32) and a row open on another card;
                // the expected calls are shiftSelect, then closeActions.
                const std::string where = std::to_string(mods) + "/" + std::to_string(present) + "/" + std::to_string(state);

                const bool shiftCall = (mods & 1) && p.shiftSelect;
                // Command counts only when shift didn't already take the click. With both keys
                // held and no shiftSelect callback, command gets its turn.
                const bool commandCall = !shiftCall && (mods & 2) && p.commandSelect;
                EXPECT_EQ(content.contains(QStringLiteral("shiftSelect")), shiftCall) << where;
                EXPECT_EQ(content.contains(QStringLiteral("commandSelect")), commandCall) << where;
                // Never a paste in selection mode, or while an action row is open.
                if (press.isSelectionMode || press.isInMultiSelect || press.anyActionsExpanded) {
                    EXPECT_FALSE(content.contains(QStringLiteral("select"))) << where;
                }
                // One selection step at most, and an open row, this card's or another's, always
                // closes, as the last step.
                const bool closes = p.closeActions && press.anyActionsExpanded;
                for (const QStringList& calls : {content, box}) {
                    // closeActions is taken out of the count first, since it may accompany any
                    // selection step. What remains is the step itself, and two of them for one
                    // click would select and toggle at once.
                    EXPECT_LE(calls.size() - calls.count(QStringLiteral("closeActions")), 1) << where;
                    EXPECT_EQ(calls.count(QStringLiteral("closeActions")), closes ? 1 : 0) << where;
                    if (closes) {
                        EXPECT_EQ(calls.last(), QStringLiteral("closeActions")) << where;
                    }
                }
                // The checkbox picks like the content, minus select.
                EXPECT_FALSE(box.contains(QStringLiteral("select"))) << where;
                // The whole chain of || is the condition of ?:, so the expected value is 1 if any
                // of the three holds. Unlike the content, the checkbox toggles outside selection
                // mode as well, so only the presence of a callback matters here, not
                // press.isSelectionMode.
                EXPECT_EQ(box.size() - (closes ? 1 : 0), shiftCall || commandCall || p.toggleMultiSelect ? 1 : 0)
                    << where;
            }
        }
    }
}

TEST(ItemCardClicks, ButtonsAndTheirOrder)
{
    ItemCardRules::Presence all;
    // All six optional callbacks absent. The values are positional, so a new field in Presence has
    // to be added here too if it should be off.
    ItemCardRules::Presence none{false, false, false, false, false, false};
    EXPECT_EQ(names(ItemCardRules::optionsClick(false, all)), QStringList{QStringLiteral("toggleActions")});
    EXPECT_EQ(names(ItemCardRules::optionsClick(true, all)), QStringList{QStringLiteral("closeActions")});
    EXPECT_TRUE(ItemCardRules::optionsClick(false, none).empty());
    EXPECT_TRUE(ItemCardRules::optionsClick(true, none).empty());
    // The row is closed before the item is deleted, so the order in the list matters. Without
    // closeActions the deletion still goes ahead.
    EXPECT_EQ(names(ItemCardRules::deleteButton(all)), (QStringList{QStringLiteral("closeActions"), QStringLiteral("deleteItem")}));
    EXPECT_EQ(names(ItemCardRules::deleteButton(none)), QStringList{QStringLiteral("deleteItem")});
}

// ---------------------------------------------------------------------------------------------
// Accessibility and style

TEST(ItemCardAccessibility, LabelAndHintInAndOutOfSelectionMode)
{
    ClipboardItem plain = item(ClipboardType::text, QStringLiteral("hello"));
    // No source application, so the label starts with the word "Application" instead of a name.
    ClipboardItem marked = item(ClipboardType::text, QStringLiteral("hello"), false, std::nullopt);
    marked.isPinned = true;
    marked.isFavorite = true;
    struct Case {
        const ClipboardItem* item;
        bool selectionMode, inMultiSelect;
        const char* label;
        const char* hint;
    };
    // "Selected" is read out whenever the item is in the multi-selection, even outside selection
    // mode; "Not selected" only in selection mode, where its absence would leave the state
    // unclear. Pinned and Favorite follow, in that order. The hint goes by selection mode first,
    // so an item in the multi-selection but outside the mode keeps the copy hint.
    const Case cases[] = {
        {&plain, false, false, "Editor: hello", "Double-tap to copy or insert clipboard content"},
        {&plain, false, true, "Editor: hello, Selected", "Double-tap to copy or insert clipboard content"},
        {&plain, true, false, "Editor: hello, Not selected", "Double-tap to select item"},
        {&plain, true, true, "Editor: hello, Selected", "Double-tap to deselect item"},
        {&marked, false, false, "Application: hello, Pinned, Favorite", "Double-tap to copy or insert clipboard content"},
        {&marked, true, false, "Application: hello, Not selected, Pinned, Favorite", "Double-tap to select item"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ItemCardRules::accessibilityLabel(*c.item, QStringLiteral("hello"), c.selectionMode, c.inMultiSelect),
                  QString::fromUtf8(c.label));
        EXPECT_EQ(ItemCardRules::accessibilityHint(c.selectionMode, c.inMultiSelect), QString::fromUtf8(c.hint));
    }
}

TEST(ItemCardStyle, ValuesOfEachDensity)
{
    using M = ItemCardRules::StyleMetrics;
    // Flattens the metrics into one vector, so a single comparison covers all seven and a failure
    // prints them together. The order here is the order of the numbers in the expected vectors
    // below.
    auto tuple = [](const M& m) {
        return std::vector{m.contentHorizontalPadding, m.contentVerticalPadding, m.trailingVerticalPadding,
                           m.trailingPadding, m.textSize, m.lineLimit, m.previewMaxHeight};
    };
    EXPECT_EQ(tuple(ItemCardRules::metrics(InterfaceStyle::compact)), (std::vector{8, 6, 6, 8, 11, 2, 50}));
    EXPECT_EQ(tuple(ItemCardRules::metrics(InterfaceStyle::comfortable)), (std::vector{12, 10, 10, 12, 13, 4, 80}));
    EXPECT_EQ(tuple(ItemCardRules::metrics(InterfaceStyle::spacious)), (std::vector{16, 14, 14, 16, 14, 6, 110}));
}

// ---------------------------------------------------------------------------------------------
// The card's model

namespace {

// A card over fakes: the fixture's privacy manager with a prompt the test answers, its paste
// service on a memory clipboard, and settings and a detector of the test's own.
class CardTest : public ::testing::Test {
protected:
    // Both functions read the fixture's members at the time they are called. A test therefore
    // steers the policy by changing settings, and reads from detectorRuns how often a text was
    // really scanned.
    CardTest()
        : policy([this] { return settings; },
                 [this](const QString& text) {
                     ++detectorRuns;
                     return text.contains(QLatin1String("secret"));
                 })
    {
    }

    // The card's own clock, handed over by setClock. It stands still until a test adds to it and
    // is separate from paste.clock, which answer() moves.
    std::chrono::milliseconds now{100'000};

    // The model works on raw pointers to the fixture's service, privacy manager and policy, so it
    // has to be destroyed before the fixture; as a local of the test body it is. Several cards
    // made in one test share that privacy manager and policy, as cards of one list would.
    std::unique_ptr<ClipboardItemRowModel> card(const ClipboardItem& shown)
    {
        auto model = std::make_unique<ClipboardItemRowModel>(paste.service.get(), &paste.privacy, &policy);
        // Every image path counts as existing, so no test of the model depends on the disk.
        model->setFileProbe({[](const QString&) { return true; }});
        model->setClock([this] { return now; });
        // Set explicitly because the platform's own value varies; the action row test relies on
        // exactly 400 ms.
        model->setDoubleClickInterval(std::chrono::milliseconds(400));
        model->setItem(shown);
        using Signal = void (ClipboardItemRowModel::*)();
        // Every signal the tests look at is recorded in one list, so they can check the order
        // across signals and also that nothing else was emitted. A signal left out of this table
        // would go unnoticed.
        const std::pair<Signal, const char*> signals[] = {
            {&ClipboardItemRowModel::select, "select"},
            {&ClipboardItemRowModel::deleteItem, "deleteItem"},
            {&ClipboardItemRowModel::pin, "pin"},
            {&ClipboardItemRowModel::favorite, "favorite"},
            {&ClipboardItemRowModel::paste, "paste"},
            {&ClipboardItemRowModel::toggleMultiSelect, "toggleMultiSelect"},
            {&ClipboardItemRowModel::shiftSelect, "shiftSelect"},
            {&ClipboardItemRowModel::commandSelect, "commandSelect"},
            {&ClipboardItemRowModel::toggleActions, "toggleActions"},
            {&ClipboardItemRowModel::closeActions, "closeActions"},
        };
        for (const auto& [signal, name] : signals) {
            const QString label = QString::fromUtf8(name);
            // The label is captured by value because the lambda runs long after this pass of the
            // loop. All cards of a test append to the same list, without saying which card spoke.
            QObject::connect(model.get(), signal, &context, [this, label] { calls.append(label); });
        }
        return model;
    }

    // The fixture's prompt answered, and the privacy manager's settling pause over.
    void answer(bool granted)
    {
        paste.authenticator->answer(granted);
        // The pause runs on the fixture's clock, so a test doesn't have to wait for it in real
        // time. A prompt answered without this step would not yet have reached the card.
        paste.clock.advanceBy(PrivacyManager::settlingPause);
    }

    // Empty when no plain text has been put on the clipboard, which the tests use as the sign that
    // nothing was copied.
    QString clipboardText() const { return QString::fromUtf8(paste.pasteboard.content(QStringLiteral("text/plain"))); }

    // Declared before the policy and the other members, so it is built first and destroyed last.
    PasteFixture paste;
    // This and detectorRuns stand before policy because the policy's functions read them; members
    // are built in the order of declaration.
    AppSettings settings;
    int detectorRuns = 0;
    SensitiveDisplayPolicy policy;
    // Receiver for the recording connections; they end when it is destroyed.
    QObject context;
    QStringList calls;
    ScopedLogCapture log;
};

// Contains "secret", which the fixture's detector looks for. Its 22 characters lie within the
// limits of both masks, so the expected lengths are exact: 22 bullets under hide, and "my " with
// 19 under showFirstThree.
const QString kSecret = QStringLiteral("my secret is swordfish");

} // namespace

// The verdict is kept in the policy rather than in the card, since a second card for the same item
// adds no run. It belongs to the item's text and survives changes of the settings; only what is
// shown for it changes.
TEST_F(CardTest, SensitivityIsDecidedOncePerItemAndSettingsChange)
{
    const ClipboardItem shown = item(ClipboardType::text, kSecret);
    auto first = card(shown);
    EXPECT_TRUE(first->isSensitive());
    EXPECT_TRUE(first->isMasked());
    // These are the calls a drawing pass makes again and again. If any of them asked the detector
    // itself, the count below would rise with every redraw.
    for (int redraw = 0; redraw < 20; ++redraw) {
        (void)first->displayText();
        (void)first->showsEye();
        (void)first->rowAccessibilityLabel();
        first->setHovered(redraw % 2 == 0);
    }
    // A second card for the same item (a list that recycles its cards) asks nothing more.
    auto second = card(shown);
    EXPECT_EQ(detectorRuns, 1);

    // A new action is seen at once by every card, without running the detector again.
    QSignalSpy changed(first.get(), &ClipboardItemRowModel::changed);
    settings.sensitiveContentAction = SensitiveContentAction::showFirstThree;
    // The policy doesn't notice a change of the member by itself; refresh() makes it read the
    // settings again and tell its cards.
    policy.refresh();
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(first->displayText(), QStringLiteral("my ") + bulletsOf(19));
    EXPECT_EQ(second->displayText(), first->displayText());
    settings.sensitiveContentAction = SensitiveContentAction::show;
    policy.refresh();
    // The item's text is as sensitive as before, but under show there is nothing to hide, so the
    // eye and the lock go as well.
    EXPECT_FALSE(first->shouldMask());
    EXPECT_FALSE(first->showsEye());
    EXPECT_FALSE(first->showsLock());
    EXPECT_EQ(first->displayText(), kSecret);
    settings.sensitiveContentAction = SensitiveContentAction::hide;
    settings.sensitiveContentDetection = false;
    policy.refresh();
    EXPECT_FALSE(first->isSensitive());
    EXPECT_EQ(first->displayText(), kSecret);
    // Switching detection off and on again doesn't lose the verdict: the card is masked at once
    // and the count is still 1.
    settings.sensitiveContentDetection = true;
    policy.refresh();
    EXPECT_EQ(first->displayText(), bulletsOf(22));
    EXPECT_EQ(detectorRuns, 1);

    // Another text under the same id is judged again.
    ClipboardItem edited = shown;
    // The id stays the same, so a verdict remembered by id alone would wrongly keep this text
    // masked.
    edited.text = QStringLiteral("nothing to hide");
    first->setItem(edited);
    EXPECT_FALSE(first->isSensitive());
    EXPECT_EQ(detectorRuns, 2);
}

TEST_F(CardTest, SettingsSavedAnywhereReachTheSharedPolicy)
{
    // The program's own policy reads the repository and hears every save.
    SensitiveDisplayPolicy repositoryPolicy;
    AppSettings record = SettingsRepository::shared().load();
    // Brings the stored action to a known value first. The later save is then a real change
    // whatever the repository held before.
    record.sensitiveContentAction = SensitiveContentAction::hide;
    SettingsRepository::shared().save(record);
    ASSERT_EQ(repositoryPolicy.settings().action, SensitiveContentAction::hide);
    // Created after the first save, so that one isn't counted.
    QSignalSpy changed(&repositoryPolicy, &SensitiveDisplayPolicy::changed);
    record.sensitiveContentAction = SensitiveContentAction::showFirstThree;
    SettingsRepository::shared().save(record);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(repositoryPolicy.settings().action, SensitiveContentAction::showFirstThree);
    // A save that changes none of the three says nothing.
    record.historyLimit += 1;
    SettingsRepository::shared().save(record);
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(CardTest, RevealAsksTheDeviceOwnerAndHidingLocksAgain)
{
    // Built without a source application, hence without a header. The lock belongs to the header
    // and goes with it, while the eye has to stay or the text could not be revealed.
    auto shown = card(item(ClipboardType::text, kSecret, false, std::nullopt));
    ASSERT_TRUE(shown->isMasked());
    EXPECT_FALSE(shown->hasHeader());
    EXPECT_FALSE(shown->showsLock()) << "no header, no lock";
    EXPECT_TRUE(shown->showsEye());
    EXPECT_EQ(shown->eyeSymbol(), QStringLiteral("eye"));
    EXPECT_EQ(shown->eyeTooltip(), QStringLiteral("Reveal sensitive content"));

    // A refused prompt leaves it masked, without a word.
    shown->toggleReveal();
    // ASSERT rather than EXPECT, because the next line reads pending[0] and would go out of bounds
    // if no prompt had been made.
    ASSERT_EQ(paste.authenticator->pending.size(), 1u);
    EXPECT_EQ(paste.authenticator->pending[0].reason, QStringLiteral("reveal sensitive clipboard content"));
    answer(false);
    EXPECT_TRUE(shown->isMasked());
    // The card's mask and the privacy manager's unlock are two separate states. A refusal has to
    // leave both as they were, so each is checked.
    EXPECT_FALSE(paste.privacy.isItemAuthenticated(shown->item()->id));

    shown->toggleReveal();
    answer(true);
    EXPECT_TRUE(shown->isRevealed());
    EXPECT_FALSE(shown->isMasked());
    EXPECT_EQ(shown->displayText(), kSecret);
    EXPECT_EQ(shown->eyeSymbol(), QStringLiteral("eye.slash"));
    EXPECT_EQ(shown->eyeTooltip(), QStringLiteral("Hide sensitive content"));
    EXPECT_TRUE(paste.privacy.isItemAuthenticated(shown->item()->id));

    // Hiding needs no prompt and removes the unlock: the next reveal asks again.
    shown->toggleReveal();
    // Checked without calling answer(), so hiding has to take effect at once.
    EXPECT_TRUE(shown->isMasked());
    EXPECT_TRUE(paste.authenticator->pending.empty());
    EXPECT_FALSE(paste.privacy.isItemAuthenticated(shown->item()->id));
    shown->toggleReveal();
    // One waiting prompt shows that the earlier grant was not reused.
    EXPECT_EQ(paste.authenticator->pending.size(), 1u);
}

TEST_F(CardTest, RevealWithoutAPromptWhenUnlockedOrNotRequired)
{
    auto unlocked = card(item(ClipboardType::text, kSecret));
    // The unlock is held in the privacy manager under the item's id, so a paste and a reveal share
    // it and the owner isn't asked twice for the same item.
    paste.privacy.markItemAuthenticated(unlocked->item()->id); // pasted earlier in this opening
    unlocked->toggleReveal();
    EXPECT_TRUE(unlocked->isRevealed());
    EXPECT_TRUE(paste.authenticator->pending.empty());

    settings.requireAuthForSensitiveContent = false;
    auto free = card(item(ClipboardType::text, kSecret));
    free->toggleReveal();
    EXPECT_TRUE(free->isRevealed());
    EXPECT_TRUE(paste.authenticator->pending.empty());
    // The unlock is recorded even though nobody was asked, just as after a granted prompt.
    EXPECT_TRUE(paste.privacy.isItemAuthenticated(free->item()->id));

    // Nothing to reveal on an item that is not masked.
    auto plain = card(item(ClipboardType::text, QStringLiteral("plain")));
    // Without this guard a later change that makes the item sensitive could find it already
    // revealed.
    plain->toggleReveal();
    EXPECT_FALSE(plain->isRevealed());
}

// No prompt is required in this test, so each reveal happens at once and the checks are only about
// what masks the card again.
TEST_F(CardTest, MasksAgainOnANewPanelOpeningAndOnAnotherItem)
{
    settings.requireAuthForSensitiveContent = false;
    auto shown = card(item(ClipboardType::text, kSecret));
    shown->toggleReveal();
    ASSERT_TRUE(shown->isRevealed());
    // The card has to follow the reset by itself; nothing is called on it before the next check.
    paste.privacy.resetSessionAuth(); // the panel opens again
    EXPECT_TRUE(shown->isMasked());
    EXPECT_EQ(shown->displayText(), bulletsOf(22));

    shown->toggleReveal();
    ASSERT_TRUE(shown->isRevealed());
    // A copy with the same id and text that differs only in isPinned. The reveal still ends, so
    // setItem compares the whole item and not just its id.
    ClipboardItem pinned = *shown->item();
    pinned.isPinned = true;
    shown->setItem(pinned);
    EXPECT_TRUE(shown->isMasked()) << "a changed item is a new card";

    shown->toggleReveal();
    shown->setItem(item(ClipboardType::text, QStringLiteral("another secret")));
    EXPECT_TRUE(shown->isMasked());
}

TEST_F(CardTest, APromptAnsweredLateRevealsNothingElse)
{
    auto shown = card(item(ClipboardType::text, kSecret));
    // Kept because the card's item is replaced before the answer comes, and the unlock must be
    // looked up for the item the prompt was about.
    const QUuid first = shown->item()->id;
    shown->toggleReveal();
    // The recycled card shows another sensitive item before the owner answers.
    shown->setItem(item(ClipboardType::text, QStringLiteral("second secret")));
    answer(true);
    EXPECT_TRUE(shown->isMasked());
    // The owner did agree to this item, so its unlock stands. Only the reveal is dropped, because
    // the card no longer shows it.
    EXPECT_TRUE(paste.privacy.isItemAuthenticated(first));

    // A prompt that outlives its panel opening unlocks nothing in the next one.
    shown->toggleReveal();
    // The reset comes between question and answer, so even a granted prompt counts for nothing:
    // the card stays masked and no unlock is recorded.
    paste.privacy.resetSessionAuth();
    answer(true);
    EXPECT_TRUE(shown->isMasked());
    EXPECT_FALSE(paste.privacy.isItemAuthenticated(shown->item()->id));
}

TEST_F(CardTest, ClicksAreDecidedByTheirPress)
{
    auto shown = card(item(ClipboardType::text, QStringLiteral("hello")));
    shown->setActionsExpanded(true);
    shown->setAnyActionsExpanded(true);
    // The press takes a snapshot of the modifiers and of the open rows, and the click is judged by
    // it. Judged at release, with the row already closed, this click would be a plain one and
    // would paste.
    shown->pressBegan(Qt::NoModifier);
    // The list's own tap closes the row before the card hears the release.
    shown->setActionsExpanded(false);
    shown->setAnyActionsExpanded(false);
    shown->contentClicked();
    EXPECT_EQ(calls, QStringList{QStringLiteral("closeActions")}) << "a click that closes a row never pastes";

    calls.clear();
    shown->pressBegan(Qt::ControlModifier);
    // The click uses up its press. The control key held for this one must not leak into the next,
    // which has no press and is therefore treated as having no modifiers.
    shown->contentClicked();
    shown->contentClicked(); // no press of its own (assistive technology): plain
    EXPECT_EQ(calls, (QStringList{QStringLiteral("commandSelect"), QStringLiteral("select")}));

    calls.clear();
    shown->setSelectionMode(true);
    shown->pressBegan(Qt::ShiftModifier);
    shown->checkboxClicked();
    shown->pressBegan(Qt::NoModifier);
    shown->checkboxClicked();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("shiftSelect"), QStringLiteral("toggleMultiSelect")}));

    calls.clear();
    // These two setters feed the presence flags of the click rules. With both callbacks absent, a
    // click with both keys held falls through to a plain select.
    shown->setHasShiftSelect(false);
    shown->setHasCommandSelect(false);
    shown->setSelectionMode(false);
    shown->pressBegan(Qt::ShiftModifier | Qt::ControlModifier);
    shown->contentClicked();
    EXPECT_EQ(calls, QStringList{QStringLiteral("select")});

    // The options button toggles the row; pressed while open, it closes even if the row shut meanwhile.
    calls.clear();
    // The card only reports toggleActions and doesn't open the row itself; its owner does, which
    // the next line plays.
    shown->optionsClicked();
    shown->setActionsExpanded(true);
    shown->pressBegan(Qt::NoModifier);
    shown->setActionsExpanded(false);
    shown->optionsClicked();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("toggleActions"), QStringLiteral("closeActions")}));

    // The marks do their own work and, like any click in the list, close a row open elsewhere.
    calls.clear();
    shown->setAnyActionsExpanded(true);
    shown->pressBegan(Qt::NoModifier);
    // The mark's own signal comes first and closeActions after it, because a row was open at the
    // press. The pin click below has no press and finds no row open, so it reports pin alone.
    shown->starClicked();
    shown->setAnyActionsExpanded(false);
    shown->pinClicked();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("favorite"), QStringLiteral("closeActions"), QStringLiteral("pin")}));
}

TEST_F(CardTest, ActionRowAndContextMenu)
{
    auto shown = card(item(ClipboardType::text, QStringLiteral("copy me")));
    using std::chrono::milliseconds;
    // A click on the buttons counts once they have been shown for the double-click interval:
    // before that it is the end of the click, or the second click, that opened the row.
    struct Case {
        const char* what;
        bool pressBeforeShown;
        milliseconds pressAfterShown;
        bool counts;
    };
    // The time of the press decides, not that of the release 80 ms later. A press at 399 ms is
    // released at 479 ms and still doesn't count; one at exactly 400 ms does. In the first row the
    // release comes at 680 ms, but the press was made before the buttons were shown.
    const Case cases[] = {
        {"pressed before the row showed", true, milliseconds(600), false},
        {"the second click of a double-click", false, milliseconds(120), false},
        {"just inside the interval", false, milliseconds(399), false},
        {"once the interval is over", false, milliseconds(400), true},
    };
    for (const Case& c : cases) {
        calls.clear();
        // Closing the row first makes the next setActionsExpanded(true) a real opening, which
        // starts the interval again for each case.
        shown->setActionsExpanded(false);
        if (c.pressBeforeShown)
            shown->actionPressBegan();
        shown->setActionsExpanded(true);
        now += c.pressAfterShown;
        if (!c.pressBeforeShown)
            shown->actionPressBegan();
        now += milliseconds(80);
        shown->deleteButtonClicked();
        EXPECT_EQ(calls.contains(QStringLiteral("deleteItem")), c.counts) << c.what;
    }
    // Closed, the buttons take nothing; assistive technology's press is judged at its own time.
    calls.clear();
    shown->setActionsExpanded(false);
    now += milliseconds(1000);
    shown->deleteButtonClicked();
    EXPECT_TRUE(calls.isEmpty());

    calls.clear();
    // 500 ms pass after the opening and no press is announced, so the click is judged by the
    // current time and counts.
    shown->setActionsExpanded(true);
    now += milliseconds(500);
    shown->copyButtonClicked();
    EXPECT_EQ(clipboardText(), QStringLiteral("copy me"));
    shown->deleteButtonClicked();
    // Copy closes the row and delete closes it before deleting, hence closeActions twice. Nobody
    // acts on the first one here, so the row is still open when delete is clicked.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("closeActions"), QStringLiteral("closeActions"),
                                  QStringLiteral("deleteItem")}));

    // Turns each entry into one line: text, symbol and " !" if it is destructive, with "--" for a
    // divider. It reads the card when called, so the same lambda serves again after the item has
    // changed.
    auto entries = [&] {
        QStringList result;
        for (const QVariant& entry : shown->contextMenuEntries()) {
            const QVariantMap map = entry.toMap();
            if (map.value(QStringLiteral("kind")) == QLatin1String("divider"))
                result.append(QStringLiteral("--"));
            else
                result.append(map.value(QStringLiteral("text")).toString() + QLatin1Char(' ')
                              + map.value(QStringLiteral("symbol")).toString()
                              + (map.value(QStringLiteral("destructive")).toBool() ? QStringLiteral(" !") : QString()));
        }
        return result;
    };
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Copy doc.on.doc"), QStringLiteral("Paste doc.on.clipboard"),
                                      QStringLiteral("--"), QStringLiteral("Favorite star"), QStringLiteral("Pin pin"),
                                      QStringLiteral("--"), QStringLiteral("Delete trash !")}));
    ClipboardItem marked = *shown->item();
    marked.isFavorite = marked.isPinned = true;
    shown->setItem(marked);
    // Without a paste callback the entry disappears, and the dividers stay where they were.
    shown->setHasPaste(false);
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Copy doc.on.doc"), QStringLiteral("--"),
                                      QStringLiteral("Unfavorite star.slash"), QStringLiteral("Unpin pin.slash"),
                                      QStringLiteral("--"), QStringLiteral("Delete trash !")}));

    // The menu's Copy leaves the row open; its other entries report.
    calls.clear();
    // Otherwise the text left by the copy button would make the check below pass even if the menu
    // copied nothing.
    paste.pasteboard.clearContents();
    for (const char* action : {"copy", "paste", "favorite", "pin", "delete"})
        shown->triggerMenuEntry(QString::fromUtf8(action));
    EXPECT_EQ(clipboardText(), QStringLiteral("copy me"));
    // "paste" was triggered too but reports nothing while its callback is absent. The menu's
    // delete comes without closeActions, unlike the button in the row.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("favorite"), QStringLiteral("pin"), QStringLiteral("deleteItem")}));
    shown->setHasPaste(true);
    shown->triggerMenuEntry(QStringLiteral("paste"));
    EXPECT_EQ(calls.last(), QStringLiteral("paste"));
}

TEST_F(CardTest, CopyOfAMaskedItemAsksFirst)
{
    // The paste service's check is set separately from the policy's detector. Both look for the
    // same word here, so the card masks the text and the copy asks for it.
    paste.textIsSensitive = [](const QString& text) { return text.contains(QLatin1String("secret")); };
    auto shown = card(item(ClipboardType::text, kSecret));
    shown->setActionsExpanded(true);
    // Moves past the 400 ms interval, or the click on the copy button would be ignored and no
    // prompt would appear.
    now += std::chrono::milliseconds(500);
    shown->copyButtonClicked();
    // The text must not reach the clipboard while the prompt is still waiting.
    EXPECT_TRUE(clipboardText().isEmpty());
    ASSERT_EQ(paste.authenticator->pending.size(), 1u);
    EXPECT_EQ(paste.authenticator->pending[0].reason, QStringLiteral("copy sensitive clipboard content"));
    answer(true);
    EXPECT_EQ(clipboardText(), kSecret);
    // Unlocked by the copy, but the card stays masked until its eye is used.
    EXPECT_TRUE(shown->isMasked());
}

TEST_F(CardTest, MarksButtonsAndLook)
{
    auto shown = card(item(ClipboardType::text, QStringLiteral("hello")));
    EXPECT_EQ(shown->lookName(), QStringLiteral("rest"));
    EXPECT_FALSE(shown->showsStar());
    EXPECT_FALSE(shown->showsPin());
    EXPECT_FALSE(shown->showsOptions());
    EXPECT_FALSE(shown->showsCheckbox());
    EXPECT_EQ(shown->headerText(), QStringLiteral("EDITOR"));
    // No gap while the action row is closed; it becomes 6 once the row opens.
    EXPECT_EQ(shown->rowSpacing(), 0);

    shown->setHovered(true);
    EXPECT_EQ(shown->lookName(), QStringLiteral("hover"));
    EXPECT_TRUE(shown->showsStar());
    EXPECT_TRUE(shown->showsPin());
    EXPECT_TRUE(shown->showsOptions());
    EXPECT_EQ(shown->optionsSymbol(), QStringLiteral("ellipsis"));
    EXPECT_EQ(shown->optionsTooltip(), QStringLiteral("More options"));
    EXPECT_EQ(shown->starTooltip(), QStringLiteral("Favorite"));
    EXPECT_EQ(shown->pinTooltip(), QStringLiteral("Pin"));

    // Hovered with the row open: the resting look, the options button stays as "xmark".
    shown->setActionsExpanded(true);
    // The open row outranks hovering, although the pointer is still over the card.
    EXPECT_EQ(shown->lookName(), QStringLiteral("rest"));
    EXPECT_EQ(shown->optionsSymbol(), QStringLiteral("xmark"));
    EXPECT_EQ(shown->optionsSymbolSize(), 11);
    EXPECT_EQ(shown->optionsTooltip(), QStringLiteral("Close options"));
    EXPECT_EQ(shown->rowSpacing(), 6);
    shown->setHovered(false);
    // Without the pointer the options button would normally vanish, but it is also the way to
    // close the row, so it stays as long as the row is open.
    EXPECT_TRUE(shown->showsOptions());

    shown->setActionsExpanded(false);
    shown->setInMultiSelect(true);
    // Being in the multi-selection is enough for the highlight and the checkbox; selection mode is
    // not on yet. A plain selection, set further down, gives the same look.
    EXPECT_EQ(shown->lookName(), QStringLiteral("highlighted"));
    EXPECT_TRUE(shown->showsCheckbox());
    EXPECT_EQ(shown->checkboxSymbol(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_EQ(shown->checkboxAccessibilityLabel(), QStringLiteral("Selected item checkbox"));
    EXPECT_EQ(shown->checkboxAccessibilityHint(), QStringLiteral("Double-tap to deselect"));
    shown->setInMultiSelect(false);
    shown->setSelectionMode(true);
    EXPECT_EQ(shown->checkboxSymbol(), QStringLiteral("circle"));
    EXPECT_EQ(shown->checkboxAccessibilityLabel(), QStringLiteral("Unselected item checkbox"));
    EXPECT_EQ(shown->checkboxAccessibilityHint(), QStringLiteral("Double-tap to select"));
    shown->setSelectionMode(false);
    shown->setSelected(true);
    EXPECT_EQ(shown->lookName(), QStringLiteral("highlighted"));

    ClipboardItem marked = *shown->item();
    marked.isFavorite = marked.isPinned = true;
    shown->setItem(marked);
    // The pointer left the card earlier in this test, so the star and the pin are shown because
    // the item carries the marks. On an unmarked item they appear only on hover.
    EXPECT_TRUE(shown->showsStar());
    EXPECT_TRUE(shown->showsPin());
    EXPECT_EQ(shown->starSymbol(), QStringLiteral("star.fill"));
    EXPECT_EQ(shown->pinSymbol(), QStringLiteral("pin.fill"));
    EXPECT_EQ(shown->starTooltip(), QStringLiteral("Unfavorite"));
    EXPECT_EQ(shown->pinTooltip(), QStringLiteral("Unpin"));
}

TEST_F(CardTest, ItemArrivesThroughTheListRole)
{
    // The list hands the card its item as one value; a value of another type is ignored.
    ClipboardItem shown = item(ClipboardType::text, QStringLiteral("from the list"));
    auto model = card(item(ClipboardType::text, QStringLiteral("before")));
    model->setItemVariant(QVariant::fromValue(shown));
    EXPECT_EQ(model->item(), shown);
    model->setItemVariant(QStringLiteral("not an item"));
    // The card keeps its last item instead of being emptied by a value it can't use.
    EXPECT_EQ(model->item(), shown);
    model->setStyleName(QStringLiteral("Compact"));
    EXPECT_EQ(model->previewMaxHeight(), 50);
    model->setStyleName(QStringLiteral("bogus"));
    // An unknown name gives the comfortable height of 80. It doesn't keep the compact style that
    // was set just before.
    EXPECT_EQ(model->previewMaxHeight(), 80);
}

TEST_F(CardTest, MaskedGifLinkIsNotOfferedToTheGifViewUntilRevealed)
{
    settings.requireAuthForSensitiveContent = false;
    // The 42 characters exceed the upper limit of the mask, so 24 bullets are expected and the
    // real length stays hidden.
    const QString link = QStringLiteral("https://media.example.org/secret-token.gif");
    auto shown = card(item(ClipboardType::url, link, true));
    EXPECT_EQ(shown->previewKindName(), QStringLiteral("link"));
    // An empty address leaves the GIF view nothing to load. Fetching the picture would show the
    // content and send the link over the network while the card still masks it.
    EXPECT_TRUE(shown->gifURLString().isEmpty());
    EXPECT_EQ(shown->displayText(), bulletsOf(24));
    shown->toggleReveal();
    EXPECT_EQ(shown->previewKindName(), QStringLiteral("gifLink"));
    EXPECT_EQ(shown->gifURLString(), link);
}
