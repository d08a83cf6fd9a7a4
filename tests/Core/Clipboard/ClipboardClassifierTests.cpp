/*
 * Feeds lists of type names, strings and source ids to the ClipboardClassifier functions and
 * compares the answers, with no pasteboard involved. It starts with classify, in both its string
 * and its reader form, then takes the link check behind the url results, and then the marker and
 * source checks that isFieldEntryOrPassword combines. Most cases sit in tables, so a new rule
 * usually means a new row. The tests share nothing but the constant type names below, so they can
 * run in any order.
 */
#include "Core/Clipboard/ClipboardClassifier.h"

#include <gtest/gtest.h>

using namespace pastrelo;
namespace CC = pastrelo::ClipboardClassifier;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

const QString tiff = QString(CC::tiffType);
const QString png = QString(CC::pngType);
const QString gif = QString(CC::gifType);
const QString rtf = QString(CC::rtfType);
const QString plain = QString(CC::plainTextType);
const QString uris = QString(CC::fileURLType);

} // namespace

TEST(ClipboardClassifier, ClassifiesInTheOrderOfItsTests)
{
    // `string` is the plain text that could be read; nullopt stands for none.
    struct Case {
        const char* name;
        QStringList types;
        std::optional<QString> string;
        ClipboardType expected;
    };
    const Case cases[] = {
        {"tiff beats text", {plain, tiff}, s("hello"), ClipboardType::image},
        {"png beats rtf", {rtf, png}, s("hello"), ClipboardType::image},
        {"rtf beats a link", {plain, rtf}, s("https://example.com"), ClipboardType::richText},
        {"rtf beats text", {plain, rtf}, s("hello"), ClipboardType::richText},
        {"padded https link", {plain}, s("  https://example.com/a?b=c \n"), ClipboardType::url},
        {"http link", {plain}, s("http://example.com"), ClipboardType::url},
        {"ftp link", {plain}, s("ftp://files.example.org/f.txt"), ClipboardType::url},
        {"upper-case scheme is text", {plain}, s("HTTPS://EXAMPLE.COM"), ClipboardType::text},
        {"mailto is text", {plain}, s("mailto:someone@example.com"), ClipboardType::text},
        {"link with a space inside is text", {plain}, s("https://exa mple.com"), ClipboardType::text},
        {"file URL and string is text", {uris, plain}, s("report.pdf"), ClipboardType::text},
        {"file URL alone is a file", {uris}, std::nullopt, ClipboardType::file},
        {"a readable link string decides before the file type", {uris}, s("https://example.com"), ClipboardType::url},
        {"gif alone is an image", {gif}, std::nullopt, ClipboardType::image},
        {"no types", {}, std::nullopt, ClipboardType::unknown},
        {"unknown types", {s("application/x-foo")}, std::nullopt, ClipboardType::unknown},
        {"types are matched exactly", {s("IMAGE/PNG"), s("Text/Plain")}, std::nullopt, ClipboardType::unknown},
    };
    // EXPECT, not ASSERT, so one wrong row does not hide the rows after it.
    for (const Case& c : cases)
        EXPECT_EQ(CC::classify(c.types, c.string), c.expected) << c.name;
}

// Reading the plain string can mean waiting for the application that owns the clipboard, so the
// types must settle what they can first.
TEST(ClipboardClassifier, ReadsThePlainStringOnlyWhenTheTypesDoNotDecide)
{
    int reads = 0;
    // It answers with a link, so a url result shows that the string was used: {plain} alone would
    // give text.
    const CC::PlainStringReader reader = [&reads]() -> std::optional<QString> {
        ++reads;
        return QStringLiteral("https://example.com");
    };
    EXPECT_EQ(CC::classify({tiff, plain}, reader), ClipboardType::image);
    EXPECT_EQ(CC::classify({rtf, plain}, reader), ClipboardType::richText);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(CC::classify({plain}, reader), ClipboardType::url);
    // Exactly one call: classify must not fetch the string a second time.
    EXPECT_EQ(reads, 1);
    // An empty reader counts as no string. Calling an empty std::function would throw, so classify
    // has to test it first.
    EXPECT_EQ(CC::classify({plain}, CC::PlainStringReader()), ClipboardType::text);
}

TEST(ClipboardClassifier, RecognisesWebAndFtpLinks)
{
    // White space around the link is ignored, but inside it rules the link out, line breaks
    // included. The scheme must be lower case, and the host and port must be well formed.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com", true},
        {"\t http://example.com/path?q=1#frag \r\n", true},
        {"ftp://example.org", true},
        {"https://[::1]:8080/", true},
        {"https://user@example.com:8443/a?b#c", true},
        {"https://b\u00FCcher.example/", true},
        // What text recognition makes of an address it misread: no "//" or no host.
        {"https:/Awww.debian.org/releases/", false},
        {"https:www.debian.org", false},
        {"https:///releases", false},
        {"https://www.debian-0 rg/", false},
        {"https://-example.com/", false},
        {"https://exa_mple.com/", false},
        {"https://example.com:port/", false},
        {"Https://example.com", false},
        {"HTTP://example.com", false},
        {"mailto:a@example.com", false},
        {"file:///etc/hosts", false},
        {"example.com", false},
        {"www.example.com", false},
        {"https://example.com/a b", false},
        {"https://example.com\nsecond line", false},
        {"https://example.com/<tag>", false},
        {"", false},
        {"   ", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(CC::isHTTPURL(s(text)), expected) << text;
}

TEST(ClipboardClassifier, MarkerTypesAreMatchedExactly)
{
    const QStringList& markers = CC::markerTypes();
    // Adding or removing a marker type means changing this number too.
    EXPECT_EQ(markers.size(), 19);
    for (const QString& marker : markers)
        EXPECT_TRUE(CC::isConcealed({plain, marker})) << marker.toStdString();
    EXPECT_TRUE(CC::isConcealed({plain, s("x-kde-passwordManagerHint")}));
    EXPECT_TRUE(CC::isConcealed({s("org.nspasteboard.ConcealedType")}));

    // Near misses: another case or one trailing space is enough to make a type an ordinary one.
    EXPECT_FALSE(CC::isConcealed({}));
    EXPECT_FALSE(CC::isConcealed({plain, rtf, png}));
    EXPECT_FALSE(CC::isConcealed({s("org.nspasteboard.concealedtype")}));
    EXPECT_FALSE(CC::isConcealed({s("ORG.NSPASTEBOARD.CONCEALEDTYPE")}));
    EXPECT_FALSE(CC::isConcealed({s("x-kde-passwordmanagerhint")}));
    EXPECT_FALSE(CC::isConcealed({s("org.nspasteboard.ConcealedType ")}));
}

TEST(ClipboardClassifier, RecognisesPasswordManagers)
{
    // Ids match in any letter case and on a fragment at any position: "roboform" inside
    // "io.example.com.roboform.helper" is enough. An empty or absent id is no password manager.
    const std::pair<std::optional<QString>, bool> cases[] = {
        {s("com.bitwarden.desktop"), true},
        {s("COM.BitWarden.Desktop"), true},
        {s("com.1password.1password"), true},
        {s("org.keepassxc.KeePassXC"), true}, // desktop-entry id
        {s("KeePassXC"), true},               // WM_CLASS class without a desktop entry
        {s("keepassxc"), true},
        {s("com.apple.Passwords"), true},
        {s("io.example.com.roboform.helper"), true}, // a fragment anywhere inside
        {s("org.mozilla.firefox"), false},
        {s("org.kde.kate"), false},
        {s(""), false},
        {std::nullopt, false},
    };
    for (const auto& [id, expected] : cases)
        EXPECT_EQ(CC::isPasswordManagerBundleId(id), expected) << id.value_or(s("<none>")).toStdString();
    // Guards the list itself: a fragment with a capital letter fails here.
    for (const QString& fragment : CC::passwordManagerFragments())
        EXPECT_EQ(fragment, fragment.toLower()) << "fragments must be lower case";
}

TEST(ClipboardClassifier, FieldEntryOrPasswordCombinesMarkersAndSource)
{
    // Either sign is enough: a marker with no known source, a marker from a harmless editor, or a
    // password manager's id without a marker.
    EXPECT_TRUE(CC::isFieldEntryOrPassword({plain, s("x-kde-passwordManagerHint")}, std::nullopt));
    EXPECT_TRUE(CC::isFieldEntryOrPassword({plain, s("org.nspasteboard.ConcealedType")}, s("org.kde.kate")));
    EXPECT_TRUE(CC::isFieldEntryOrPassword({plain}, s("org.keepassxc.KeePassXC")));
    EXPECT_FALSE(CC::isFieldEntryOrPassword({plain}, s("org.kde.kate")));
    EXPECT_FALSE(CC::isFieldEntryOrPassword({plain}, std::nullopt));
}
