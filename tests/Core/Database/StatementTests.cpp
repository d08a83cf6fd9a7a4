#include "Core/Database/Statement.h"
#include "Core/Database/Transaction.h"
#include "support/TestSupport.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

using namespace pastrelo;

namespace {

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};

class SqlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString path = test::makeTempDir(QStringLiteral("sql")) + QStringLiteral("/t.sqlite");
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
        db.reset(raw);
        ASSERT_TRUE(Statement::exec(db.get(), "CREATE TABLE t (k TEXT PRIMARY KEY, v REAL, n INTEGER);"));
    }

    qint64 count()
    {
        Statement s(db.get(), "SELECT count(*) FROM t;");
        return s.step() == Statement::Step::row ? s.columnInt64(0) : -1;
    }

    std::unique_ptr<sqlite3, Closer> db;
};

} // namespace

TEST_F(SqlTest, StatementBindsCopiesAndTellsStepsApart)
{
    Statement insert(db.get(), "INSERT INTO t (k, v, n) VALUES (?, ?, ?);");
    ASSERT_TRUE(insert.isValid());
    {
        QString key = QStringLiteral("clé ✂");
        ASSERT_TRUE(insert.bindText(1, key));
        key = QStringLiteral("overwritten"); // the statement holds its own copy
    }
    ASSERT_TRUE(insert.bindDouble(2, 1.25));
    ASSERT_TRUE(insert.bindText(3, std::optional<QString>()));
    EXPECT_EQ(insert.step(), Statement::Step::done);

    // The same key again violates the primary key: an error, not "done".
    ASSERT_TRUE(insert.reset());
    insert.bindText(1, QStringLiteral("clé ✂"));
    insert.bindDouble(2, 2.0);
    EXPECT_EQ(insert.step(), Statement::Step::error);
    ASSERT_TRUE(insert.reset());
    insert.bindText(1, QStringLiteral("b"));
    insert.bindInt64(3, 7);
    EXPECT_EQ(insert.step(), Statement::Step::done);

    Statement select(db.get(), "SELECT k, v, n FROM t ORDER BY k;");
    ASSERT_EQ(select.step(), Statement::Step::row);
    EXPECT_EQ(select.columnText(0), QStringLiteral("b"));
    EXPECT_TRUE(select.isNull(1));
    EXPECT_EQ(select.columnOptionalText(1), std::nullopt);
    EXPECT_EQ(select.columnInt64(2), 7);
    ASSERT_EQ(select.step(), Statement::Step::row);
    EXPECT_EQ(select.columnText(0), QStringLiteral("clé ✂"));
    EXPECT_DOUBLE_EQ(select.columnDouble(1), 1.25);
    EXPECT_EQ(select.columnOptionalText(2), std::nullopt);
    EXPECT_EQ(select.step(), Statement::Step::done);
}

TEST_F(SqlTest, InvalidStatementNeverRuns)
{
    Statement broken(db.get(), "SELEC nonsense;");
    EXPECT_FALSE(broken.isValid());
    EXPECT_FALSE(broken.bindText(1, QStringLiteral("x")));
    EXPECT_EQ(broken.step(), Statement::Step::error);
    Statement noConnection(nullptr, "SELECT 1;");
    EXPECT_FALSE(noConnection.isValid());

    QString error;
    EXPECT_FALSE(Statement::exec(db.get(), "SELEC nonsense;", &error));
    EXPECT_TRUE(error.contains(QLatin1String("syntax error"))) << qPrintable(error);
    EXPECT_FALSE(Statement::exec(nullptr, "SELECT 1;", &error));
    EXPECT_EQ(error, QStringLiteral("Unknown error"));
}

TEST_F(SqlTest, TransactionRollsBackUnlessCommitted)
{
    {
        Transaction transaction(db.get());
        ASSERT_TRUE(transaction.isActive());
        ASSERT_TRUE(Statement::exec(db.get(), "INSERT INTO t (k) VALUES ('a');"));
    }
    EXPECT_EQ(count(), 0);
    EXPECT_TRUE(sqlite3_get_autocommit(db.get()));
    {
        Transaction transaction(db.get());
        ASSERT_TRUE(Statement::exec(db.get(), "INSERT INTO t (k) VALUES ('a');"));
        EXPECT_TRUE(transaction.commit());
        EXPECT_FALSE(transaction.commit()); // once only
    }
    EXPECT_EQ(count(), 1);
}

TEST_F(SqlTest, TransactionThatNeverBeganCannotCommit)
{
    Transaction outer(db.get());
    ASSERT_TRUE(outer.isActive());
    ASSERT_TRUE(Statement::exec(db.get(), "INSERT INTO t (k) VALUES ('a');"));
    {
        Transaction nested(db.get()); // BEGIN inside a transaction fails
        EXPECT_FALSE(nested.isActive());
        EXPECT_FALSE(nested.errorText().isEmpty());
        EXPECT_FALSE(nested.commit()); // must not commit the outer work
    }
    EXPECT_FALSE(sqlite3_get_autocommit(db.get())); // and its end did not roll the outer back
}
