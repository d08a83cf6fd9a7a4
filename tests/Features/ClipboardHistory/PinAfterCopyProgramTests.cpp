// The real program on the test display: with the panel open since its start, a copy and then a
// pin of an older item that the list has not drawn. The list once took the pin as a removal
// and an insertion that changed its sections while it was taking the insertion in, and the
// program crashed, losing the pin.
#include "App/ProgramTest.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace pastrelo;
using namespace pastrelo::test;
using namespace std::chrono_literals;

namespace {

class PinAfterCopyProgramTest : public ProgramTest {
protected:
    qint64 storeCount() const { return program.state().value(QStringLiteral("storeCount")).toInteger(-1); }

    // Copied by another client (xclip), and taken into the history.
    bool copy(const QString& text)
    {
        const QString file = folder + QStringLiteral("/copy.txt");
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        out.write(text.toUtf8());
        out.close();
        const qint64 before = storeCount();
        if (runProcess(QStringLiteral("/usr/bin/xclip"),
                       {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"), file})
            != 0)
            return false;
        return program.waitForState([&](const QJsonObject& s) {
            return s.value(QStringLiteral("storeCount")).toInteger() == before + 1;
        });
    }

    // Pinned rows as the history file holds them.
    int pinnedInFile() const
    {
        const QByteArray path = QFile::encodeName(program.dataHome() + QStringLiteral("/Pastrelo/Pastrelo.sqlite"));
        sqlite3* db = nullptr;
        int pinned = -1;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            sqlite3_stmt* statement = nullptr;
            sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM clipboard_items WHERE is_pinned = 1", -1, &statement, nullptr);
            if (statement && sqlite3_step(statement) == SQLITE_ROW)
                pinned = sqlite3_column_int(statement, 0);
            sqlite3_finalize(statement);
        }
        sqlite3_close(db);
        return pinned;
    }

    bool listShown() const
    {
        return program.waitForState([](const QJsonObject& s) {
            return panelVisible(s) && panelNamedItems(s).contains(QStringLiteral("historyCard_0"));
        });
    }

    QString folder = makeTempDir(QStringLiteral("pin-after-copy"));
};

} // namespace

TEST_F(PinAfterCopyProgramTest, PinningAnUndrawnRowAfterACopyKeepsTheProgramAndThePin)
{
    const QStringList texts = {
        QStringLiteral("\u201cquoted\u201d note"), QStringLiteral("\u043f\u0440\u0438\u0432\u0435\u0442"),
        QStringLiteral("\u4f60\u597d\u4e16\u754c"), QStringLiteral("\u0645\u0631\u062d\u0628\u0627"),
        QStringLiteral("\U0001F600 smile"),
    };
    ASSERT_TRUE(program.start());
    for (int n = 0; n < 30; ++n)
        ASSERT_TRUE(copy(texts.at(n % texts.size()) + QStringLiteral(" %1").arg(n))) << "copy " << n;
    ASSERT_EQ(program.terminate(), 0);

    // The panel opens at the start and stays open over the copy and the pin.
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(listShown()) << program.standardError().toStdString();
    ASSERT_TRUE(copy(QStringLiteral("the newest copy")));
    QTest::qWait(1000); // the list lays the new card out (its entrance takes 200 ms)
    ASSERT_EQ(program.request("togglePin 25"), "ok");

    ASSERT_TRUE(program.waitForState([](const QJsonObject& s) {
        return panelNamedItems(s).contains(QStringLiteral("sectionPinned"));
    })) << "the pinned caption comes";
    EXPECT_TRUE(program.isRunning());
    EXPECT_EQ(storeCount(), 31);
    EXPECT_EQ(pinnedInFile(), 1);
    // And back: the unpin takes the caption away again.
    ASSERT_EQ(program.request("togglePin 25"), "ok");
    EXPECT_TRUE(program.waitForState([](const QJsonObject& s) {
        return !panelNamedItems(s).contains(QStringLiteral("sectionPinned"));
    }));
    EXPECT_EQ(pinnedInFile(), 0);
    EXPECT_EQ(program.terminate(), 0);
}
