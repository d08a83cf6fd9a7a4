// The build tool that turns a table file into C++: what it writes, and the faults it stops
// the build for.
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace pastrelo::test;

namespace {

struct Generated {
    int exitCode = -1;
    QByteArray messages; // standard output and error
    QByteArray header;
    QByteArray source;
};

Generated generate(const QByteArray& table)
{
    const QString folder = makeTempDir();
    QFile file(folder + QStringLiteral("/TestData.table"));
    if (!file.open(QIODevice::WriteOnly) || file.write(table) != table.size())
        return {};
    file.close();
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(PASTRELO_TABLE_GENERATOR),
                  {file.fileName(), folder, QStringLiteral("TestData"), QStringLiteral("TestCategory"),
                   QStringLiteral("TestItem"), QStringLiteral("character")});
    Generated run;
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.messages = process.readAll();
    QFile header(folder + QStringLiteral("/TestData.h"));
    QFile source(folder + QStringLiteral("/TestData.cpp"));
    if (header.open(QIODevice::ReadOnly))
        run.header = header.readAll();
    if (source.open(QIODevice::ReadOnly))
        run.source = source.readAll();
    return run;
}

const QByteArray kHeading = "# a comment\n\n== hearts | Hearts & More | heart.fill\n";

} // namespace

TEST(CharacterTableGenerator, WritesEveryCodePointAsAnEscapeOfTheLiteral)
{
    const Generated run = generate(kHeading
                             + "U+2764 U+FE0F U+200D U+1F525 | Heart on Fire | passionate, hot | \u2764\uFE0F\u200D\U0001F525\n"
                               "U+00AF U+005C U+005F U+0028 U+30C4 U+0029 U+005F U+002F U+00AF | Classic Shrug | shrug, idk | "
                               "\u00AF\\_(\u30C4)_/\u00AF\n"
                               "== pipes | Pipes | line.3\n"
                               "U+007C U+007C | Two Bars | bars | ||\n");
    ASSERT_EQ(run.exitCode, 0) << run.messages.toStdString();
    EXPECT_TRUE(run.header.contains("enum class TestCategory { hearts, pipes };"));
    EXPECT_TRUE(run.header.contains("const QString& character() const"));
    EXPECT_TRUE(run.source.contains(R"(QStringLiteral("\u2764\uFE0F\u200D\U0001F525"))"));
    EXPECT_TRUE(run.source.contains(R"(QStringLiteral("\u00AF\\_(\u30C4)_/\u00AF"))"));
    EXPECT_TRUE(run.source.contains(R"(case TestCategory::hearts: return QStringLiteral("Hearts & More");)"));
    EXPECT_TRUE(run.source.contains(R"(QStringLiteral("||"))"));
    EXPECT_TRUE(run.source.contains(R"({QStringLiteral("passionate"), QStringLiteral("hot")})"));
}

TEST(CharacterTableGenerator, StopsTheBuildAtAFaultOfTheFile)
{
    struct Case {
        const char* fault;
        QByteArray table;
        QByteArray message;
    };
    const std::vector<Case> cases{
        // The joiner left out of the reader's column (or put in only there).
        {"glyph column differs", kHeading + "U+2764 U+FE0F U+200D U+1F525 | Heart on Fire | hot | \u2764\uFE0F\U0001F525\n",
         "TestData.table:4: the glyph column"},
        {"glyph twice", kHeading + "U+2665 | One | a | \u2665\nU+2665 | Two | b | \u2665\n",
         "TestData.table:5: glyph \"\u2665\" is listed twice in its category"},
        {"capital keyword", kHeading + "U+2665 | Suit | Cards | \u2665\n", "keyword \"Cards\" is not lower-case"},
        {"six keywords", kHeading + "U+2665 | Suit | a, b, c, d, e, f | \u2665\n", "one to five keywords"},
        {"empty keyword", kHeading + "U+2665 | Suit | a, , b | \u2665\n", "empty keyword"},
        {"surrogate", kHeading + "U+D83D | Half | a | x\n", "not a Unicode scalar value"},
        {"lower-case hex", kHeading + "U+2a | Star | a | *\n", "not upper-case hexadecimal"},
        {"missing column", kHeading + "U+2665 | Suit | \u2665\n", "a row needs code points, a name, keywords and the glyph"},
        {"row before category", "U+2665 | Suit | a | \u2665\n", "TestData.table:1: a row comes before any category"},
        {"empty category", kHeading + "== other | Other | star\nU+2665 | Suit | a | \u2665\n",
         "category \"hearts\" has no rows"},
        {"case twice", kHeading + "U+2665 | Suit | a | \u2665\n== hearts | Again | star\n", "case \"hearts\" is listed twice"},
        {"case not an identifier", "== two words | T | i\nU+2665 | Suit | a | \u2665\n", "is not an identifier"},
        {"no categories", "# nothing\n", "no categories"},
        {"not UTF-8", kHeading + "U+2665 | Suit | a | \xE2\x99\n", "is not valid UTF-8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const Generated run = generate(c.table);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.messages.contains(c.message)) << run.messages.toStdString();
        EXPECT_TRUE(run.source.isEmpty());
    }
}
