/*
 * Checks how the settings record is written to JSON and read back, and how its shape and scale
 * become a window size. Most decoding tests start from one record with changed values, replace or
 * remove a single key and decode the result, so that a difference can be traced to that key. A
 * table of the keys and their fallbacks serves both the test for absent keys and the test for the
 * written keys. The rule behind the cases is that an absent or null key takes a fallback while an
 * unreadable value fails the whole record, with lenient readings for the window shape and for
 * texts of the sensitive content action.
 */
#include "Models/AppSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace pastrelo;

namespace {

// A record in which every field differs from a new record, so a fallback shows wherever it is taken.
AppSettings changedRecord()
{
    AppSettings s;
    s.launchAtLogin = false;
    s.enableHistory = false;
    s.showInMenuBar = false;
    // This is 2^53 + 1. A double cannot hold it and would give 9007199254740992, so a detour
    // through floating point shows as a difference of 1.
    s.historyLimit = 9007199254740993; // above 2^53: must survive as an exact integer
    s.saveText = false;
    s.saveImages = false;
    s.saveFiles = false;
    s.fileStorageMode = FileStorageMode::copyContents;
    s.deduplicateContent = false;
    s.theme = AppTheme::dark;
    s.interfaceStyle = InterfaceStyle::spacious;
    s.windowShape = WindowShape::broad;
    s.windowScale = 1.25;
    // The second entry checks that text outside ASCII survives the way through UTF-8.
    s.excludedBundleIdentifiers = {QStringLiteral("org.example.Vault"), QStringLiteral("ünï cödé")};
    s.sensitiveContentDetection = false;
    s.sensitiveContentAction = SensitiveContentAction::showFirstThree;
    s.requireAuthForSensitiveContent = false;
    // True is also what a new record has. An absent key reads as false, however, so true is the
    // value that makes this fallback visible.
    s.assistiveAutoInsert = true;
    s.autoDeleteHistory = AutoDeleteHistory::thirtyDays;
    s.quickClipboardShortcut = {7, AppShortcut::controlMask, QStringLiteral("⌃X")};
    s.screenCaptureShortcut = {0, AppShortcut::shiftMask | AppShortcut::commandMask, QStringLiteral("⇧⌘A")};
    // The largest unsigned 32-bit number, 2^32 - 1, in both fields. The empty display string is
    // valid, unlike a missing or null one.
    s.screenCaptureImageOnlyShortcut = {4294967295u, 4294967295u, QString()};
    return s;
}

// Dereferenced without a check: every value in the changed record, its scale included, has a JSON
// form.
QJsonObject changedObject() { return *changedRecord().toJsonObject(); }

// Goes through JSON text and not straight from the object, so that decoding starts from bytes as
// it does for a stored record.
std::optional<AppSettings> decodeObject(const QJsonObject& object)
{
    return AppSettings::decode(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Ties a key to the one change that its absence makes in the decoded record. The change is applied
// to the expected record, never to the decoded one.
struct FieldCase {
    const char* key;
    std::function<void(AppSettings&)> applyFallback;
};

// Every key with the value a record takes when the key is absent.
std::vector<FieldCase> fieldCases()
{
    // The functions that use these values copy them, because this local is gone when they run.
    // Where a literal stands instead, a changed default in the record does not carry over and the
    // tests fail until the table is changed too.
    const AppSettings n; // new-record values
    return {
        {"launchAtLogin", [n](AppSettings& s) { s.launchAtLogin = n.launchAtLogin; }},
        {"enableHistory", [n](AppSettings& s) { s.enableHistory = n.enableHistory; }},
        {"showInMenuBar", [n](AppSettings& s) { s.showInMenuBar = n.showInMenuBar; }},
        {"historyLimit", [](AppSettings& s) { s.historyLimit = 500; }},
        {"saveText", [n](AppSettings& s) { s.saveText = n.saveText; }},
        {"saveImages", [n](AppSettings& s) { s.saveImages = n.saveImages; }},
        {"saveFiles", [n](AppSettings& s) { s.saveFiles = n.saveFiles; }},
        {"fileStorageMode", [](AppSettings& s) { s.fileStorageMode = FileStorageMode::referenceOnly; }},
        {"deduplicateContent", [n](AppSettings& s) { s.deduplicateContent = n.deduplicateContent; }},
        {"theme", [](AppSettings& s) { s.theme = AppTheme::system; }},
        {"interfaceStyle", [](AppSettings& s) { s.interfaceStyle = InterfaceStyle::comfortable; }},
        {"windowShape", [](AppSettings& s) { s.windowShape = WindowShape::tall; }},
        {"windowScale", [](AppSettings& s) { s.windowScale = 1.0; }},
        {"excludedBundleIdentifiers", [](AppSettings& s) { s.excludedBundleIdentifiers.clear(); }},
        {"sensitiveContentDetection", [n](AppSettings& s) { s.sensitiveContentDetection = n.sensitiveContentDetection; }},
        {"sensitiveContentAction", [](AppSettings& s) { s.sensitiveContentAction = SensitiveContentAction::hide; }},
        {"requireAuthForSensitiveContent",
         [n](AppSettings& s) { s.requireAuthForSensitiveContent = n.requireAuthForSensitiveContent; }},
        {"assistiveAutoInsert", [](AppSettings& s) { s.assistiveAutoInsert = false; }},
        {"autoDeleteHistory", [](AppSettings& s) { s.autoDeleteHistory = AutoDeleteHistory::sevenDays; }},
        {"quickClipboardShortcut",
         [](AppSettings& s) { s.quickClipboardShortcut = {9, 0x0900, QStringLiteral("⌥⌘V")}; }},
        {"screenCaptureShortcut",
         [](AppSettings& s) { s.screenCaptureShortcut = {8, 0x0900, QStringLiteral("⌥⌘C")}; }},
        {"screenCaptureImageOnlyShortcut",
         [](AppSettings& s) { s.screenCaptureImageOnlyShortcut = {8, 0x1900, QStringLiteral("⌃⌥⌘C")}; }},
    };
}

} // namespace

TEST(AppSettings, NewRecordValues)
{
    const AppSettings s;
    EXPECT_TRUE(s.launchAtLogin && s.enableHistory && s.showInMenuBar && s.saveText && s.saveImages && s.saveFiles);
    EXPECT_EQ(s.historyLimit, 500);
    EXPECT_EQ(s.sensitiveContentAction, SensitiveContentAction::hide);
    EXPECT_TRUE(s.assistiveAutoInsert);
    EXPECT_EQ(s.autoDeleteHistory, AutoDeleteHistory::sevenDays);
    // 0x0900 is 0x0800 for ⌥ plus 0x0100 for ⌘. The image-only shortcut below adds 0x1000 for ⌃,
    // which gives 0x1900; it shares key code 8 with the screen capture shortcut, so the modifiers
    // alone tell the two apart.
    EXPECT_EQ(s.quickClipboardShortcut, (AppShortcut{9, 0x0900, QStringLiteral("⌥⌘V")}));
    EXPECT_EQ(s.screenCaptureShortcut, (AppShortcut{8, 0x0900, QStringLiteral("⌥⌘C")}));
    EXPECT_EQ(s.screenCaptureImageOnlyShortcut, (AppShortcut{8, 0x1900, QStringLiteral("⌃⌥⌘C")}));
    EXPECT_EQ(s.effectiveWindowSize(), QSize(420, 560));
}

TEST(AppSettings, EmptyObjectIsNewRecordButWithoutAutoInsert)
{
    AppSettings expected;
    // The one difference between a new record and an empty stored one: a new record has
    // auto-insert on, while a stored record without the key must not turn it on.
    expected.assistiveAutoInsert = false;
    EXPECT_EQ(AppSettings::decode("{}"), expected);
    // Unknown keys are passed over whatever they hold, nested arrays and nulls included.
    EXPECT_EQ(AppSettings::decode(" { \"unknownKey\": [1, {\"x\": null}] } "), expected);
}

TEST(AppSettings, EachAbsentOrNullKeyTakesItsFallback)
{
    const auto cases = fieldCases();
    // Guards the table itself: a row dropped from it would otherwise just mean one key less
    // tested.
    ASSERT_EQ(cases.size(), 22u);
    for (const FieldCase& c : cases) {
        // The expected record keeps all changed values but one, so a fallback that touched a
        // second field would fail too.
        AppSettings expected = changedRecord();
        c.applyFallback(expected);

        QJsonObject without = changedObject();
        // Removing a misspelled key would change nothing, so the key has to be there first.
        ASSERT_TRUE(without.contains(QLatin1String(c.key))) << c.key;
        without.remove(QLatin1String(c.key));
        EXPECT_EQ(decodeObject(without), expected) << "absent " << c.key;

        QJsonObject null = changedObject();
        // insert() replaces the value under the existing key. Null must read exactly like an
        // absent key and not as an unreadable value.
        null.insert(QLatin1String(c.key), QJsonValue::Null);
        EXPECT_EQ(decodeObject(null), expected) << "null " << c.key;
    }
}

TEST(AppSettings, EncodingWritesAll22KeysInTheirStoredForms)
{
    // A default record writes its default values too; none is left out for being the default.
    const QJsonObject object = *AppSettings().toJsonObject();
    QStringList expectedKeys;
    for (const FieldCase& c : fieldCases())
        expectedKeys.append(QString::fromLatin1(c.key));
    QStringList keys = object.keys();
    keys.sort();
    // Both lists are sorted because the table follows the order of the record, not the alphabet.
    // Comparing whole lists finds a missing key as well as an extra one.
    expectedKeys.sort();
    EXPECT_EQ(keys, expectedKeys);

    // The period is stored in hours: 7 days times 24 is 168. The other choices checked here are
    // stored as their texts.
    EXPECT_EQ(object.value(QLatin1String("autoDeleteHistory")), QJsonValue(168));
    EXPECT_EQ(object.value(QLatin1String("historyLimit")), QJsonValue(500));
    EXPECT_EQ(object.value(QLatin1String("theme")), QJsonValue(QStringLiteral("System")));
    EXPECT_EQ(object.value(QLatin1String("windowShape")), QJsonValue(QStringLiteral("Tall")));
    EXPECT_EQ(object.value(QLatin1String("fileStorageMode")), QJsonValue(QStringLiteral("Store file reference only")));
    EXPECT_EQ(object.value(QLatin1String("excludedBundleIdentifiers")), QJsonValue(QJsonArray()));
    const QJsonObject shortcut = object.value(QLatin1String("screenCaptureImageOnlyShortcut")).toObject();
    EXPECT_EQ(shortcut.value(QLatin1String("keyCode")), QJsonValue(8));
    EXPECT_EQ(shortcut.value(QLatin1String("modifiers")), QJsonValue(0x1900));
    EXPECT_EQ(shortcut.value(QLatin1String("displayString")), QJsonValue(QStringLiteral("⌃⌥⌘C")));
}

TEST(AppSettings, RoundTripKeepsEveryValue)
{
    for (const AppSettings& record : {AppSettings(), changedRecord()}) {
        const auto bytes = record.encode();
        ASSERT_TRUE(bytes.has_value());
        // An empty result is unequal to any record, so this fails for a failed decode as well as
        // for a changed value.
        EXPECT_EQ(AppSettings::decode(*bytes), record);
    }
    AppSettings negative;
    // Neither value is usual, and both must come back as they are: encoding and decoding do not
    // limit the range. 0.1 has no exact binary form, so it also tests that enough digits are
    // written.
    negative.historyLimit = -1;
    negative.windowScale = 0.1;
    EXPECT_EQ(AppSettings::decode(*negative.encode()), negative);
}

TEST(AppSettings, ScaleThatJsonCannotHoldIsNotEncoded)
{
    // Not a number and the two infinities have no form in JSON. Encoding then gives no bytes at
    // all, and not a record with null, which would read back as scale 1.0.
    for (double scale : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        AppSettings s;
        s.windowScale = scale;
        EXPECT_FALSE(s.encode().has_value()) << scale;
    }
}

TEST(AppSettings, UnreadableValuesFailTheWholeRecord)
{
    // Builds values that are easier to write as JSON text. A JSON document has an object or an
    // array at its top, so the value is wrapped under "v" and taken out again.
    const auto json = [](const char* text) { return QJsonDocument::fromJson(text).object().value(QLatin1String("v")); };
    struct Case {
        const char* key;
        QJsonValue value;
    };
    // Each of the three lacks one key. A shortcut that is absent altogether takes its fallback,
    // but one that is there has to be complete.
    QJsonObject noDisplay{{QLatin1String("keyCode"), 9}, {QLatin1String("modifiers"), 0x0900}};
    QJsonObject noKeyCode{{QLatin1String("modifiers"), 0x0900}, {QLatin1String("displayString"), QStringLiteral("V")}};
    QJsonObject noModifiers{{QLatin1String("keyCode"), 9}, {QLatin1String("displayString"), QStringLiteral("V")}};
    // Types are not converted: the text "168" is not a number and the number 1 is not a Boolean.
    // Texts must match exactly, so "system" fails where "System" is read, and 48 is none of the
    // periods 0, 1, 24, 168 and 720. Integers must be whole and fit their type: 1e30 is too large
    // for 64 bits, and the key codes -1 and 4294967296 lie just outside the 32-bit range that ends
    // at 4294967295. In a list, one entry of the wrong type is enough.
    const Case cases[] = {
        {"theme", QStringLiteral("Purple")},
        {"theme", QStringLiteral("system")},
        {"theme", 1},
        {"interfaceStyle", QStringLiteral("Tiny")},
        {"fileStorageMode", QStringLiteral("copyContents")},
        {"autoDeleteHistory", 48},
        {"autoDeleteHistory", QStringLiteral("168")},
        {"autoDeleteHistory", 1.5},
        {"historyLimit", 1.5},
        {"historyLimit", QStringLiteral("500")},
        {"historyLimit", true},
        {"historyLimit", 1e30},
        {"launchAtLogin", 1},
        {"assistiveAutoInsert", QStringLiteral("true")},
        {"windowScale", QStringLiteral("1.0")},
        {"excludedBundleIdentifiers", QStringLiteral("org.example")},
        {"excludedBundleIdentifiers", json(R"({"v": ["a", 1]})")},
        {"excludedBundleIdentifiers", json(R"({"v": ["a", null]})")},
        {"sensitiveContentAction", 1},
        {"sensitiveContentAction", json(R"({"v": ["Hide"]})")},
        {"quickClipboardShortcut", noDisplay},
        {"screenCaptureShortcut", noKeyCode},
        {"screenCaptureImageOnlyShortcut", noModifiers},
        {"quickClipboardShortcut", json(R"({"v": {"keyCode": -1, "modifiers": 0, "displayString": ""}})")},
        {"quickClipboardShortcut", json(R"({"v": {"keyCode": 4294967296, "modifiers": 0, "displayString": ""}})")},
        {"quickClipboardShortcut", json(R"({"v": {"keyCode": 9, "modifiers": 0, "displayString": null}})")},
        {"quickClipboardShortcut", json(R"({"v": {"keyCode": 9, "modifiers": "256", "displayString": "V"}})")},
        {"quickClipboardShortcut", QStringLiteral("⌥⌘V")},
    };
    for (const Case& c : cases) {
        // The other keys keep valid values, so the failure can come only from the replaced one.
        QJsonObject object = changedObject();
        object.insert(QLatin1String(c.key), c.value);
        EXPECT_FALSE(decodeObject(object).has_value())
            << c.key << " = " << QJsonDocument(QJsonObject{{QLatin1String("v"), c.value}}).toJson().constData();
    }
    // The top level has to be an object: an array, null and a string that merely contains {} all
    // fail. The last text lacks its closing brace, so a valid beginning is not enough.
    for (const char* text : {"", "not json", "[]", "null", "\"{}\"", R"({"theme": "Dark")"})
        EXPECT_FALSE(AppSettings::decode(text).has_value()) << text;
}

TEST(AppSettings, WholeNumbersWrittenAsFractionsAreAccepted)
{
    // The value counts, not its spelling: 250.0 reads as 250, 24.0 as the one-day period and 1e1
    // as key code 10. 1.5 fails because it is not whole. An extra key inside a shortcut is
    // ignored.
    const auto s = AppSettings::decode(R"({"historyLimit": 250.0, "autoDeleteHistory": 24.0,
        "quickClipboardShortcut": {"keyCode": 1e1, "modifiers": 256, "displayString": "⌘B", "extra": 1}})");
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->historyLimit, 250);
    EXPECT_EQ(s->autoDeleteHistory, AutoDeleteHistory::oneDay);
    EXPECT_EQ(s->quickClipboardShortcut, (AppShortcut{10, 256, QStringLiteral("⌘B")}));
}

TEST(AppSettings, WindowShapeIsReadLeniently)
{
    const auto json = [](const char* text) { return QJsonDocument::fromJson(text).object().value(QLatin1String("v")); };
    // Anything but the exact texts reads as tall, even a value of another type such as 3, true or
    // an object. For the other fields such a value would fail the record.
    const std::pair<QJsonValue, WindowShape> cases[] = {
        {QStringLiteral("Broad"), WindowShape::broad},
        {QStringLiteral("Tall"), WindowShape::tall},
        {QStringLiteral("broad"), WindowShape::tall},
        {QStringLiteral("Square"), WindowShape::tall},
        {3, WindowShape::tall},
        {true, WindowShape::tall},
        {json(R"({"v": {"shape": "Broad"}})"), WindowShape::tall},
    };
    for (const auto& [value, expected] : cases) {
        // The record starts out broad, so a result of tall comes from reading the new value and
        // not from the value it had.
        QJsonObject object = changedObject();
        object.insert(QLatin1String("windowShape"), value);
        const auto decoded = decodeObject(object);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(decoded->windowShape, expected) << value.toVariant().toString().toStdString();
        EXPECT_EQ(decoded->theme, AppTheme::dark) << "the rest of the record is kept";
    }
}

TEST(AppSettings, SensitiveContentActionReadings)
{
    // Matching is exact, so "hide" is not read as hide. A text without a match, the empty one
    // included, gives dontCopy. That differs from an absent key, which gives hide, and from a
    // value that is not text, which fails the record.
    const std::pair<const char*, SensitiveContentAction> cases[] = {
        {"Show", SensitiveContentAction::show},
        {"Hide", SensitiveContentAction::hide},
        {"Show first 3 characters", SensitiveContentAction::showFirstThree},
        {"Don't copy it", SensitiveContentAction::dontCopy},
        {"Don't save it", SensitiveContentAction::dontCopy},
        {"Save temporarily", SensitiveContentAction::dontCopy},
        {"Ask me", SensitiveContentAction::dontCopy},
        {"hide", SensitiveContentAction::dontCopy},
        {"", SensitiveContentAction::dontCopy},
    };
    for (const auto& [text, expected] : cases) {
        // Starts from showFirstThree, so a result of dontCopy must come from the text that was put
        // in.
        QJsonObject object = changedObject();
        object.insert(QLatin1String("sensitiveContentAction"), QString::fromUtf8(text));
        const auto decoded = decodeObject(object);
        ASSERT_TRUE(decoded.has_value()) << text;
        EXPECT_EQ(decoded->sensitiveContentAction, expected) << text;
    }
}

TEST(AppSettings, RawValuesAndLabels)
{
    // The stored texts: changing one silently resets every user's choice.
    EXPECT_EQ(rawValue(AppTheme::light), QStringLiteral("Light"));
    EXPECT_EQ(rawValue(InterfaceStyle::compact), QStringLiteral("Compact"));
    EXPECT_EQ(rawValue(InterfaceStyle::spacious), QStringLiteral("Spacious"));
    EXPECT_EQ(rawValue(FileStorageMode::copyContents), QStringLiteral("Copy file contents"));
    EXPECT_EQ(rawValue(SensitiveContentAction::show), QStringLiteral("Show"));
    EXPECT_EQ(rawValue(SensitiveContentAction::dontCopy), QStringLiteral("Don't copy it"));
    // These loops run over the lists of all values, so a value in a list whose text cannot be read
    // back fails here. The literals above are still needed: a text changed for writing and reading
    // alike would pass the loops.
    for (AppTheme v : allAppThemes)
        EXPECT_EQ(appThemeFromRawValue(rawValue(v)), v);
    for (InterfaceStyle v : allInterfaceStyles)
        EXPECT_EQ(interfaceStyleFromRawValue(rawValue(v)), v);
    for (WindowShape v : allWindowShapes)
        EXPECT_EQ(windowShapeFromRawValue(rawValue(v)), v);
    for (FileStorageMode v : allFileStorageModes)
        EXPECT_EQ(fileStorageModeFromRawValue(rawValue(v)), v);
    for (SensitiveContentAction v : allSensitiveContentActions)
        EXPECT_EQ(sensitiveContentActionFromRawValue(rawValue(v)), v);

    // Labels are compared as one list, which fixes their order as well as their wording.
    QStringList shapeLabels;
    for (WindowShape v : allWindowShapes)
        shapeLabels.append(label(v));
    EXPECT_EQ(shapeLabels, (QStringList{QStringLiteral("Tall"), QStringLiteral("Broad")}));

    QStringList periodLabels;
    QList<std::int64_t> hours;
    for (AutoDeleteHistory v : allAutoDeleteHistories) {
        periodLabels.append(label(v));
        hours.append(rawValue(v));
        // Reading back is checked for the hours too, so each number has to lead to the same period
        // again.
        EXPECT_EQ(autoDeleteHistoryFromRawValue(rawValue(v)), v);
    }
    EXPECT_EQ(periodLabels, (QStringList{QStringLiteral("Never"), QStringLiteral("After 1 hour"),
                                         QStringLiteral("After 1 day"), QStringLiteral("After 7 days"),
                                         QStringLiteral("After 30 days")}));
    // Never is stored as 0; the others are hours, with 7 × 24 = 168 and 30 × 24 = 720.
    EXPECT_EQ(hours, (QList<std::int64_t>{0, 1, 24, 168, 720}));
}

TEST(AppSettings, WindowSizeTable)
{
    struct Case {
        WindowShape shape;
        double scale;
        QSize size;
    };
    // The base sizes, 420 by 560 for tall and 560 by 470 for broad, are multiplied by the scale,
    // rounded and kept within limits. Broad at 1.25 gives 700 by 587.5, rounded to 588. Tall at
    // 0.8 would be 336 by 448 and is raised to 360 by 460; broad at 0.8 has 376 raised to 420.
    // Broad at 1.35 would be 756 wide and is held at 750. Scales above 1.35 count as 1.35, so
    // broad at 2.0 is 635 high and not 940. Not a number counts as 1.0.
    const Case cases[] = {
        {WindowShape::tall, 1.0, {420, 560}},  {WindowShape::broad, 1.0, {560, 470}},
        {WindowShape::tall, 0.8, {360, 460}},  {WindowShape::broad, 0.8, {448, 420}},
        {WindowShape::tall, 1.35, {567, 756}}, {WindowShape::broad, 1.35, {750, 635}},
        {WindowShape::tall, 0.5, {360, 460}},  {WindowShape::tall, 0.9, {378, 504}},
        {WindowShape::tall, 1.1, {462, 616}},  {WindowShape::broad, 0.9, {504, 423}},
        {WindowShape::broad, 1.25, {700, 588}}, {WindowShape::broad, 2.0, {750, 635}},
        {WindowShape::tall, 40.0, {567, 756}}, {WindowShape::tall, -3.0, {360, 460}},
        {WindowShape::tall, std::nan(""), {420, 560}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dimensions(c.shape, c.scale), c.size) << rawValue(c.shape).toStdString() << " " << c.scale;
        // The record must give the same size as the free function. It also shows that a scale out
        // of range may stay in the record and is limited when the size is worked out.
        AppSettings s;
        s.windowShape = c.shape;
        s.windowScale = c.scale;
        EXPECT_EQ(s.effectiveWindowSize(), c.size);
    }
}
