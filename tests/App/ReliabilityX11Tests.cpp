// The real program on the test display when things go wrong around it: killed at random
// moments while copies pour in, and clipboard owners that misbehave.

#include "ProgramHarness.h"

#include "Core/Security/EncryptionService.h"
#include "Core/Security/InstallationIdentifier.h"
#include "Models/AppSettings.h"
#include "Platform/SecretStore.h"
#include "Platform/UserDefaults.h"
#include "Platform/X11TestSupport.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>
#include <iostream>
#include <map>

using namespace pastrelo;
using namespace pastrelo::test;

namespace {

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

struct Row {
    QString id;
    std::optional<QString> text;
    std::optional<QString> imagePath;
};

// The history file as another reader sees it: committed rows only.
QList<Row> rowsIn(const QString& databasePath, QString* integrity = nullptr)
{
    QList<Row> rows;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(databasePath).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return rows;
    }
    sqlite3_busy_timeout(db, 5000);
    const auto text = [](sqlite3_stmt* s, int column) -> std::optional<QString> {
        if (sqlite3_column_type(s, column) == SQLITE_NULL)
            return std::nullopt;
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, column)), sqlite3_column_bytes(s, column));
    };
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT id, text_content, image_path FROM clipboard_items", -1, &statement, nullptr);
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        rows.append({*text(statement, 0), text(statement, 1), text(statement, 2)});
    sqlite3_finalize(statement);
    if (integrity) {
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
        *integrity = statement && sqlite3_step(statement) == SQLITE_ROW ? *text(statement, 0) : QStringLiteral("<no answer>");
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

QByteArray png(int seed)
{
    QImage image(48, 32, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(seed * 37 % 360, 180, 200));
    QPainter(&image).fillRect(QRect(seed % 40, seed % 24, 8, 8), Qt::black);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool monitorRunning(const QJsonObject& state)
{
    return state.value(QStringLiteral("clipboardMonitorRunning")).toBool();
}

class ReliabilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!onX11())
            GTEST_SKIP() << "needs the X11 test display";
        UserDefaults initial(defaultsPath());
        ASSERT_TRUE(initial.setBoolean(QStringLiteral("hasCompletedOnboarding"), true));
    }

    QString defaultsPath() const { return program.configHome() + QStringLiteral("/Pastrelo/defaults.json"); }
    QString databasePath() const { return program.dataHome() + QStringLiteral("/Pastrelo/Pastrelo.sqlite"); }
    QString imagesFolder() const { return program.dataHome() + QStringLiteral("/Pastrelo/Media/Images"); }

    bool startProgram()
    {
        return program.start() && program.waitForState(monitorRunning, std::chrono::seconds(15));
    }

    // The texts of the rows, decrypted with the program's own key (kept in the session's keyring).
    std::map<QString, QString> readable(const QList<Row>& rows)
    {
        if (!encryption) {
            defaults = std::make_unique<UserDefaults>(defaultsPath());
            encryption = std::make_unique<EncryptionService>(SecretStore::system(), defaults.get());
        }
        std::map<QString, QString> texts;
        for (const Row& row : rows) {
            if (row.imagePath)
                texts[row.id] = QImage(*row.imagePath).isNull() ? QStringLiteral("<unreadable image>") : *row.imagePath;
            else if (row.text)
                texts[row.id] = encryption->decrypt(*row.text).value_or(QStringLiteral("<unreadable text>"));
        }
        return texts;
    }

    // Image files that no row names.
    int orphanImages(const QList<Row>& rows) const
    {
        QSet<QString> named;
        for (const Row& row : rows) {
            if (row.imagePath)
                named.insert(QFileInfo(*row.imagePath).fileName());
        }
        int orphans = 0;
        for (const QString& name : QDir(imagesFolder()).entryList(QDir::Files))
            orphans += named.contains(name) ? 0 : 1;
        return orphans;
    }

    // One xclip copy, staying in front until the next copy replaces it.
    void copyWithXclip(const QByteArray& bytes, const QString& type = QStringLiteral("UTF8_STRING"))
    {
        auto child = std::make_unique<ChildProcess>();
        ASSERT_TRUE(child->start(QStringLiteral("xclip"),
                                 {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-quiet"),
                                  QStringLiteral("-t"), type, QStringLiteral("-i")},
                                 bytes));
        copies.push_back(std::move(child));
        while (copies.size() > 3)
            copies.erase(copies.begin());
    }

    int pasteboardLines()
    {
        return int(program.standardError().count("[Pasteboard]"));
    }

    ProgramHarness program;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<EncryptionService> encryption;
    std::vector<std::unique_ptr<ChildProcess>> copies;
};

} // namespace

// Copies keep coming while the program is killed at random moments: everything committed
// before a kill is there and readable after the restart, the file is sound, and media files
// written for rows that never came are gone once it has started again.
TEST_F(ReliabilityTest, NothingCommittedIsLostWhenKilledDuringABurstOfCopies)
{
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::map<QString, QString> expected; // id -> text (or image path) of every committed row
    int made = 0;
    for (int round = 0; round < 5 || made < 300; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_TRUE(startProgram()) << program.standardError().toStdString();
        // What was committed before the last kill, read now that the program has started again.
        QString integrity;
        QList<Row> rows = rowsIn(databasePath(), &integrity);
        EXPECT_EQ(integrity, QStringLiteral("ok"));
        EXPECT_EQ(readable(rows), expected);
        EXPECT_EQ(orphanImages(rows), 0);
        if (round > 0)
            std::cout << "  after restart: " << rows.size() << " rows found, " << expected.size() << " committed\n";

        const int burst = int(random.bounded(40, 70));
        for (int i = 0; i < burst; ++i, ++made) {
            if (i % 10 == 9)
                copyWithXclip(png(made), QStringLiteral("image/png"));
            else
                copyWithXclip("copy " + QByteArray::number(made) + " of round " + QByteArray::number(round) + ' '
                              + QByteArray::number(random.generate64(), 16));
            QTest::qWait(i + 1 < burst ? 550 : int(random.bounded(0, 550)));
        }
        // Stopped first, so that what is committed can be read before it dies: nothing more
        // can happen in between.
        const auto pid = static_cast<pid_t>(program.pid());
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        rows = rowsIn(databasePath());
        const std::map<QString, QString> committed = readable(rows);
        const int orphans = orphanImages(rows);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        ASSERT_TRUE(waitUntil([this] { return !program.isRunning(); }));
        std::cout << "round " << round << ": " << burst << " copies, killed with " << committed.size()
                  << " rows committed (" << committed.size() - expected.size() << " new), " << orphans
                  << " image files without a row\n";
        for (const auto& [id, text] : committed)
            EXPECT_FALSE(text.startsWith(QLatin1Char('<'))) << text.toStdString();
        expected = committed;
    }
    ASSERT_TRUE(startProgram());
    QString integrity;
    const QList<Row> rows = rowsIn(databasePath(), &integrity);
    EXPECT_EQ(integrity, QStringLiteral("ok"));
    EXPECT_EQ(readable(rows), expected);
    EXPECT_EQ(orphanImages(rows), 0);
    std::cout << "copies made: " << made << ", rows committed: " << expected.size() << ", found after the last restart: "
              << rows.size() << '\n';
    EXPECT_EQ(program.terminate(), 0);
}

// One bad byte inside the settings record, which is written before the identifier's mark: a
// start without any Secret Service, then one with it, and the history sealed under the
// keyring's identifier is still readable. No other identifier was made or stored over it.
TEST_F(ReliabilityTest, OneBadByteInTheSettingsCostsNoHistoryOverAStartWithoutTheKeyring)
{
    ASSERT_TRUE(UserDefaults(defaultsPath()).setData(QStringLiteral("Pastrelo.AppSettings"), *AppSettings().encode()));
    ASSERT_TRUE(startProgram()) << program.standardError().toStdString();
    const QString text = QStringLiteral("«Привет», 你好, مرحبا 👋 and a line");
    copyWithXclip(text.toUtf8());
    ASSERT_TRUE(waitUntil([&] { return rowsIn(databasePath()).size() == 1; }, std::chrono::seconds(10)));
    EXPECT_EQ(program.terminate(), 0);
    const SecretStore::Attributes entry{{QStringLiteral("key"), InstallationIdentifier::defaultsKey},
                                        {QStringLiteral("profile"), defaultsPath()}};
    const std::optional<QByteArray> identifier = SecretStore::system()->lookup(entry).value;
    ASSERT_TRUE(identifier);

    QByteArray settings = readFile(defaultsPath());
    const qsizetype record = settings.indexOf("Pastrelo.AppSettings");
    ASSERT_GE(record, 0);
    ASSERT_LT(record, settings.indexOf(InstallationIdentifier::markerKey.toUtf8()));
    settings[record + 120] = '\xff';
    writeFile(defaultsPath(), settings);

    program.unsetVariables = {QStringLiteral("DBUS_SESSION_BUS_ADDRESS")};
    ASSERT_TRUE(startProgram()) << program.standardError().toStdString();
    QTest::qWait(1500);
    EXPECT_EQ(program.state().value(QStringLiteral("storeCount")).toInt(), 0); // waiting for the keyring
    EXPECT_EQ(program.terminate(), 0);
    EXPECT_FALSE(UserDefaults(defaultsPath()).contains(InstallationIdentifier::defaultsKey));

    program.unsetVariables.clear();
    ASSERT_TRUE(startProgram()) << program.standardError().toStdString();
    EXPECT_TRUE(program.waitForState([](const QJsonObject& state) { return state.value(QStringLiteral("storeCount")).toInt() == 1; }));
    const QList<Row> rows = rowsIn(databasePath());
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(readable(rows), (std::map<QString, QString>{{rows.first().id, text}}));
    EXPECT_EQ(SecretStore::system()->lookup(entry).value, identifier);
    EXPECT_EQ(program.terminate(), 0);
}

namespace {

struct HostileCase {
    const char* name;
    QStringList arguments;
    QByteArray waitFor;               // the owner's line that says the program is at it
    std::optional<QString> recorded;  // what the history gains, if anything
    int problems;                     // "[Pasteboard]" lines
};

} // namespace

// Owners that never answer, offer 10,000 targets, answer with the wrong type, break off an
// incremental transfer or offer 300 MiB: the program stays responsive (the hot key opens the
// panel within a second while it deals with them), records what it can, logs one line per
// problem and records the next ordinary copy.
TEST_F(ReliabilityTest, HostileClipboardOwnersNeitherFreezeNorStopTheProgram)
{
    const auto text = [](const char* owner) { return QStringLiteral("plain words from an owner with ") + QLatin1String(owner); };
    const HostileCase cases[] = {
        {"never answers", {QStringLiteral("silent")}, "request TARGETS", std::nullopt, 1},
        {"10,000 targets", {QStringLiteral("targets"), QStringLiteral("10000"), text("many targets")}, "request UTF8_STRING",
         text("many targets"), 0},
        {"wrong type", {QStringLiteral("wrong-type"), text("a wrong type")}, "request STRING", text("a wrong type"), 1},
        {"malformed INCR", {QStringLiteral("bad-incr"), text("a broken transfer")}, "stalled", text("a broken transfer"), 1},
        {"300 MiB text", {QStringLiteral("huge"), QStringLiteral("300")}, "request UTF8_STRING", std::nullopt, 1},
    };
    ASSERT_TRUE(startProgram()) << program.standardError().toStdString();
    // It opens the panel at start; put it away.
    ASSERT_TRUE(program.waitForState(panelVisible));
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));
    for (const HostileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype rowsBefore = rowsIn(databasePath()).size();
        const int linesBefore = pasteboardLines();
        ChildProcess owner;
        ASSERT_TRUE(owner.start(QStringLiteral(PASTRELO_HOSTILE_OWNER), c.arguments));
        ASSERT_FALSE(owner.waitForLine("ready").isEmpty());
        ASSERT_FALSE(owner.waitForLine(c.waitFor).isEmpty());

        QElapsedTimer pressed;
        pressed.start();
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
        ASSERT_TRUE(program.waitForState(panelVisible, std::chrono::seconds(10)));
        const qint64 opened = pressed.elapsed();
        std::cout << c.name << ": panel open " << opened << " ms after the hot key\n";
        EXPECT_LT(opened, 1000);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+v")});
        ASSERT_TRUE(program.waitForState([](const QJsonObject& s) { return !panelVisible(s); }));

        // Give the program time to finish with this owner (a stalled transfer costs 2 s).
        QTest::qWait(3000);
        const QList<Row> rows = rowsIn(databasePath());
        if (c.recorded) {
            ASSERT_EQ(rows.size(), rowsBefore + 1) << program.standardError().toStdString();
            std::map<QString, QString> texts = readable(rows);
            EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [&](const auto& t) { return t.second == *c.recorded; }), 1);
        } else {
            EXPECT_EQ(rows.size(), rowsBefore);
        }
        EXPECT_EQ(pasteboardLines() - linesBefore, c.problems) << program.standardError().toStdString();

        // An ordinary copy afterwards is recorded.
        copyWithXclip("an ordinary copy after " + QByteArray(c.name));
        ASSERT_TRUE(waitUntil([&] { return rowsIn(databasePath()).size() == rowsBefore + (c.recorded ? 2 : 1); },
                              std::chrono::seconds(5)));
        owner.stop();
    }
    EXPECT_TRUE(program.isRunning());
    EXPECT_EQ(program.terminate(), 0);
}
