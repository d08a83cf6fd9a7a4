/*
 * Tests how a first instance claims a folder, answers requests from later ones over a local
 * socket, and gives the folder up again, and how display names are reduced to a session name. The
 * instances live in one process and share a temporary folder; start() tells which is primary. The
 * primary needs the main event loop to answer, so blocking sends run on a second thread while the
 * main thread keeps processing events. Other cases use raw sockets and a hand-made lock file to
 * imitate misbehaving clients and a dead instance.
 */
#include "Platform/DisplayName.h"
#include "Platform/SingleInstance.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSysInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <optional>

using namespace pastrelo;
using pastrelo::test::makeTempDir;
using pastrelo::test::waitUntil;

namespace {

// A second launch talks to the first from another process; here it runs on a thread of its
// own so the first can answer on the main event loop meanwhile.
std::optional<QByteArray> sendFromAnotherThread(const SingleInstance& secondary, const QByteArray& request)
{
    std::optional<QByteArray> answer;
    std::atomic<bool> done = false;
    QThread* thread = QThread::create([&] {
        answer = secondary.send(request, std::chrono::seconds(3));
        done = true;
    });
    thread->start();
    // Runs the main event loop so the first instance can answer. Five seconds outlast the three
    // that send() is given, so a timeout there normally ends the thread first.
    waitUntil([&] { return done.load(); }, std::chrono::seconds(5));
    // The thread writes to locals of this function by reference, so it must have ended before they
    // are read or go out of scope.
    thread->wait();
    delete thread;
    return answer;
}

} // namespace

TEST(SingleInstance, SecondInstanceHandsItsRequestToTheFirst)
{
    // The test does not create the Pastrelo subfolder itself, so the mode checked below is the one
    // start() gave it.
    const QString folder = makeTempDir(QStringLiteral("instance")) + QStringLiteral("/Pastrelo");
    SingleInstance first(folder);
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    QList<QByteArray> requests;
    first.setHandler([&](const QByteArray& request) {
        requests.append(request);
        return QByteArrayLiteral("answer to ") + request;
    });
    // The folder and the socket are the user's own.
    EXPECT_EQ(test::modeOf(folder), 0700);
    // The mask keeps the group and other bits: 0600 gives 0 and passes, 0644 gives 044 and fails.
    EXPECT_EQ(test::modeOf(first.socketPath()) & 077, 0);

    SingleInstance second(folder);
    EXPECT_EQ(second.start(), SingleInstance::Role::secondary);
    EXPECT_EQ(sendFromAnotherThread(second, "reopen"), QByteArray("answer to reopen"));
    EXPECT_EQ(requests, QList<QByteArray>{"reopen"});

    // Requests are single lines of limited length; others are not sent at all.
    EXPECT_EQ(sendFromAnotherThread(second, "two\nlines"), std::nullopt);
    // One byte over the limit is the shortest request that must be refused for its length.
    EXPECT_EQ(sendFromAnotherThread(second, QByteArray(SingleInstance::maxLineLength + 1, 'x')), std::nullopt);
    EXPECT_EQ(requests.size(), 1);
    // The longest request the sender allows is the longest the first instance takes.
    const QByteArray longest(SingleInstance::maxLineLength, 'y');
    // The answer is ten bytes longer than the request, so it exceeds maxLineLength and must still
    // arrive whole.
    EXPECT_EQ(sendFromAnotherThread(second, longest), QByteArray("answer to ") + longest);
    EXPECT_EQ(requests.size(), 2);
}

TEST(SingleInstance, ClientsThatNeverFinishALineAreDropped)
{
    const QString folder = makeTempDir(QStringLiteral("instance")) + QStringLiteral("/Pastrelo");
    SingleInstance first(folder);
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    int handled = 0;
    first.setHandler([&](const QByteArray&) { ++handled; return QByteArrayLiteral("ok"); });

    QLocalSocket flood;
    flood.connectToServer(first.socketPath());
    ASSERT_TRUE(flood.waitForConnected(2000));
    // Four times the limit without a newline: the first instance has to hang up because of the
    // length.
    flood.write(QByteArray(4 * SingleInstance::maxLineLength, 'x'));
    flood.flush();
    EXPECT_TRUE(waitUntil([&] { return flood.state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(3)));

    QLocalSocket silent;
    silent.connectToServer(first.socketPath());
    ASSERT_TRUE(silent.waitForConnected(2000));
    // Far below the length limit, so here the first instance has to hang up because no newline
    // comes in time.
    silent.write("no newline");
    silent.flush();
    EXPECT_TRUE(waitUntil([&] { return silent.state() == QLocalSocket::UnconnectedState; }, std::chrono::seconds(4)));
    EXPECT_EQ(handled, 0);
}

TEST(SingleInstance, TakesOverWhatADeadInstanceLeftBehind)
{
    const QString folder = makeTempDir(QStringLiteral("instance")) + QStringLiteral("/Pastrelo");
    // A process that has ended: its pid is in the lock file, its socket file is still there.
    QProcess ended;
    ended.start(QStringLiteral("true"), {});
    ASSERT_TRUE(ended.waitForStarted(5000));
    // Read while the process is known to have started, because QProcess reports 0 once it has
    // finished.
    const qint64 deadPid = ended.processId();
    // Waiting also reaps the child, so the pid no longer belongs to a running process.
    ASSERT_TRUE(ended.waitForFinished(5000));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile lock(folder + QStringLiteral("/instance.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    // Three lines: pid, application name and host name. The last two match this process, which
    // leaves the dead pid as the sign that the lock is stale.
    lock.write(QByteArray::number(deadPid) + '\n' + QCoreApplication::applicationName().toUtf8() + '\n'
               + QSysInfo::machineHostName().toUtf8() + '\n');
    lock.close();
    // An ordinary file occupies the socket's path, so the restarted instance has to clear it
    // before it can listen there.
    QFile leftover(folder + QStringLiteral("/instance.socket"));
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly));
    leftover.close();

    SingleInstance restarted(folder);
    ASSERT_EQ(restarted.start(), SingleInstance::Role::primary);
    restarted.setHandler([](const QByteArray&) { return QByteArrayLiteral("ok"); });
    SingleInstance later(folder);
    EXPECT_EQ(later.start(), SingleInstance::Role::secondary);
    // An answer shows that the socket was taken over as well as the lock.
    EXPECT_EQ(sendFromAnotherThread(later, "reopen"), QByteArray("ok"));
}

TEST(SingleInstance, ReleasesTheLockWhenItEnds)
{
    const QString folder = makeTempDir(QStringLiteral("instance")) + QStringLiteral("/Pastrelo");
    {
        // The inner scope ends the first instance, and its destructor must remove the socket and
        // release the lock before the next one starts.
        SingleInstance first(folder);
        ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    }
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/instance.socket")));
    SingleInstance next(folder);
    EXPECT_EQ(next.start(), SingleInstance::Role::primary);
    // Nobody is listening for a secondary of an instance that is gone.
    SingleInstance orphan(makeTempDir(QStringLiteral("none")) + QStringLiteral("/Pastrelo"));
    // Sent without a start() and with no primary in that folder, so the result has to be empty
    // rather than an answer.
    EXPECT_EQ(orphan.send("reopen", std::chrono::milliseconds(300)), std::nullopt);
}

TEST(DisplayName, OneSessionPerHostAndDisplayNumberWhateverTheScreen)
{
    // The screen is dropped (":1.1" gives ":1"), a "unix" host counts as local, other hosts stay,
    // and spaces and leading zeros go (":007" gives ":7"). Names without a valid display number,
    // or with a dot but no screen as in ":1.", give an empty session.
    const struct {
        const char* display;
        const char* session;
    } cases[] = {
        {":0", ":0"},           {":0.0", ":0"},       {":1.1", ":1"},
        {"unix:1", ":1"},       {"unix:1.0", ":1"},   {"localhost:10.0", "localhost:10"},
        {"host.example:2", "host.example:2"},         {"[::1]:3.0", "[::1]:3"},
        {" :4 ", ":4"},         {":007", ":7"},       {"", ""},
        {"wayland-0", ""},      {":x", ""},           {":1.", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DisplayName::session(QString::fromUtf8(c.display)), QString::fromUtf8(c.session)) << c.display;
    EXPECT_NE(DisplayName::session(QStringLiteral(":1")), DisplayName::session(QStringLiteral(":2")));
}
