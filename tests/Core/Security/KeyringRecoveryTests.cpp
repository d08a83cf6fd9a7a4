// The identifier of the history's key on real files, with the real Secret Service (gnome-keyring on
// a private D-Bus session, see KeyringSession) locked, absent, or without its entry, over restarts:
// each start is a new encryption service, store and monitor on the same files.
#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Database/Statement.h"
#include "Core/Security/EncryptionService.h"
#include "Core/Security/InstallationIdentifier.h"
#include "Platform/LibSecretStore.h"
#include "Platform/MemoryPasteboard.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "Platform/Workspace.h"
#include "support/KeyringSession.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace pastrelo;

namespace {

const QString kIdKey = QStringLiteral("com.pastrelo.anonymous_instance_id");
const QStringList kEarlier{QStringLiteral("«Привет», мир"), QStringLiteral("你好，世界"), QStringLiteral("مرحبا 👋")};

// One private bus for the whole program: the process's shared connection is made once. It is
// stopped when the tests end; left to the process's exit, its daemons outlived the run.
std::unique_ptr<test::KeyringSession>& sessionHolder()
{
    static std::unique_ptr<test::KeyringSession> holder;
    return holder;
}

test::KeyringSession& session()
{
    std::unique_ptr<test::KeyringSession>& holder = sessionHolder();
    if (!holder) {
        holder = std::make_unique<test::KeyringSession>();
        holder->busUp();
    }
    return *holder;
}

class StopsTheSession : public testing::Environment {
public:
    void TearDown() override { sessionHolder().reset(); }
};
testing::Environment* const stopsTheSession = testing::AddGlobalTestEnvironment(new StopsTheSession);

// The Secret Service reachable or not, as a desktop with or without a session bus.
void useBus(bool reachable)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", reachable ? session().address().toUtf8() : QByteArrayLiteral("disabled:"));
}

class NoApplication : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
};

// The program's files in one folder, and one start of the program over them.
class Installation {
public:
    Installation()
        : root(test::makeTempDir(QStringLiteral("installation")))
        , manager([this] { return root; })
    {
        manager.open();
        DatabaseMigration::migrate(manager.db());
    }

    QString defaultsPath() const { return root + QStringLiteral("/defaults.json"); }
    SecretStore::Attributes attributes() const
    {
        return {{QStringLiteral("key"), kIdKey}, {QStringLiteral("profile"), defaultsPath()}};
    }

    struct Start {
        std::unique_ptr<UserDefaults> defaults;
        std::unique_ptr<EncryptionService> service;
        std::unique_ptr<ClipboardStore> store;
        std::unique_ptr<ClipboardMonitor> monitor;
        MemoryPasteboard* board;

        void copy(const QString& text)
        {
            board->simulateCopy({{QStringLiteral("text/plain"), text.toUtf8()}});
            monitor->checkPasteboard();
        }
        QStringList listed() const
        {
            QStringList texts;
            for (const ClipboardItem& item : store->items())
                texts << item.text.value_or(QString());
            return texts;
        }
    };

    Start start()
    {
        Start s;
        s.defaults = std::make_unique<UserDefaults>(defaultsPath());
        s.service = std::make_unique<EncryptionService>(SecretStore::system(), s.defaults.get(), std::chrono::milliseconds(50));
        s.store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db(), s.service.get()));
        s.store->setKeyRetryInterval(std::chrono::milliseconds(100));
        EncryptionService* service = s.service.get();
        s.monitor = std::make_unique<ClipboardMonitor>(
            *s.store, board, workspace,
            ClipboardReader([service](const QByteArray& bytes) { return service->keyedContentHash(bytes); }));
        s.board = &board;
        return s;
    }

    int storedRows()
    {
        Statement s(manager.db(), "SELECT count(*) FROM clipboard_items;");
        return s.step() == Statement::Step::row ? static_cast<int>(s.columnInt64(0)) : -1;
    }

    QString root;
    DatabaseManager manager;
    MemoryPasteboard board;
    NoApplication workspace;
};

QStringList reversed(QStringList texts)
{
    std::reverse(texts.begin(), texts.end());
    return texts;
}

// A history sealed while the identifier lived in the settings file and its copy (no Secret
// Service then); then one character of it changed in the settings file. Started with no keyring,
// with a keyring that does not hold it yet, and with one that does.
TEST(KeyringRecovery, AChangedIdentifierInTheSettingsFileLosesToTheCopyThatOpensTheHistory)
{
    enum class Keyring { none, empty, holdsTheIdentifier };
    for (const Keyring keyring : {Keyring::none, Keyring::empty, Keyring::holdsTheIdentifier}) {
        SCOPED_TRACE(static_cast<int>(keyring));
        Installation installation;
        useBus(false);
        QString identifier;
        {
            Installation::Start first = installation.start();
            for (const QString& text : kEarlier)
                first.copy(text);
            ASSERT_EQ(installation.storedRows(), 3);
            identifier = first.service->getAppInstanceID().value_or(QString());
        }
        ASSERT_EQ(identifier.size(), 36);
        const QString copyPath = installation.root + QStringLiteral("/defaults.installation-id");
        ASSERT_TRUE(test::readFile(copyPath).contains(identifier.toUtf8()));

        QByteArray file = test::readFile(installation.defaultsPath());
        const qsizetype at = file.indexOf(identifier.toUtf8());
        ASSERT_GE(at, 0);
        file[at + 9] = file[at + 9] == 'A' ? 'B' : 'A';
        const QString damaged = QString::fromUtf8(file.mid(at, 36));
        test::writeFile(installation.defaultsPath(), file);

        LibSecretStore keyringStore(QStringLiteral("com.pastrelo.Secret"));
        if (keyring != Keyring::none) {
            useBus(true);
            ASSERT_TRUE(session().startKeyring(true));
            keyringStore.clear(installation.attributes());
            if (keyring == Keyring::holdsTheIdentifier) {
                ASSERT_EQ(keyringStore.store(QStringLiteral("x"), installation.attributes(), identifier.toUtf8()).state,
                          SecretStore::State::available);
            }
        }

        for (int restart = 0; restart < 2; ++restart) {
            SCOPED_TRACE(restart);
            test::ScopedNoticeCapture notices;
            ScopedLogCapture log;
            Installation::Start next = installation.start();
            EXPECT_EQ(next.listed().mid(restart), reversed(kEarlier));
            next.copy(QStringLiteral("после «порчи»"));
            EXPECT_EQ(next.service->getAppInstanceID(), identifier);
            EXPECT_EQ(notices.count(), 0);
            if (restart == 0) {
                EXPECT_EQ(log.logged().filter(QStringLiteral("the copy's, which opens it, is used")).size(), 1);
            }
        }
        EXPECT_EQ(installation.storedRows(), 4);
        EXPECT_FALSE(test::readFile(installation.defaultsPath()).contains(damaged.toUtf8()));
        if (keyring != Keyring::none) {
            const SecretStore::Result held = keyringStore.lookup(installation.attributes());
            EXPECT_EQ(held.value, identifier.toUtf8());
            keyringStore.clear(installation.attributes());
            session().stopKeyring();
        }
    }
}

// Put in the keyring by a start with it open, the identifier is then out of reach for a whole
// start: the keyring locked (asked once to unlock, opened by the test halfway), then locked for the
// whole start, then without a Secret Service at all. Copies wait, the user is told, and every one
// made while the keyring was reachable again is stored.
TEST(KeyringRecovery, ALockedOrAbsentKeyringKeepsTheCopiesWaitingAndTellsTheUser)
{
    Installation installation;
    useBus(true);
    ASSERT_TRUE(session().startKeyring(true));
    {
        Installation::Start first = installation.start();
        for (const QString& text : kEarlier)
            first.copy(text);
    }
    ASSERT_EQ(installation.storedRows(), 3);

    // Locked at start, opened by the test while the program waits.
    ASSERT_TRUE(session().lock());
    {
        test::ScopedNoticeCapture notices;
        ScopedLogCapture log;
        Installation::Start locked = installation.start();
        EXPECT_EQ(locked.store->lockedItemCount(), 3);
        QElapsedTimer timer;
        timer.start();
        locked.copy(QStringLiteral("скопировано при замке"));
        locked.copy(QStringLiteral("ロック中のコピー"));
        EXPECT_LT(timer.elapsed(), 2000); // the prompt is not waited for
        EXPECT_EQ(locked.listed().size(), 2);
        QTest::qWait(500); // rounds of the key watch against the locked keyring
        EXPECT_TRUE(locked.store->isWaitingForKey());
        EXPECT_EQ(installation.storedRows(), 3);
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices.notices().first().title, QStringLiteral("Copies not saved yet"));
        EXPECT_TRUE(notices.notices().first().message.contains(QStringLiteral("the default keyring is locked")));
        EXPECT_EQ(log.logged().filter(QStringLiteral("Asked the Secret Service to unlock the default keyring")).size(), 1);

        ASSERT_TRUE(session().unlock());
        ASSERT_TRUE(test::waitUntil([&] { return !locked.store->isWaitingForKey(); }, std::chrono::seconds(10)));
        EXPECT_EQ(installation.storedRows(), 5);
        EXPECT_EQ(locked.listed().size(), 5);
    }

    // Locked for a whole start: the copy is told as waiting and lost with the start.
    ASSERT_TRUE(session().lock());
    {
        test::ScopedNoticeCapture notices;
        Installation::Start locked = installation.start();
        locked.copy(QStringLiteral("lost with the start"));
        EXPECT_TRUE(locked.store->isWaitingForKey());
        ASSERT_EQ(notices.count(), 1);
        EXPECT_EQ(notices.notices().first().title, QStringLiteral("Copies not saved yet"));
    }

    // No Secret Service: nothing new is made anywhere, the copy waits and the user is told why.
    session().stopKeyring();
    useBus(false);
    {
        test::ScopedNoticeCapture notices;
        Installation::Start absent = installation.start();
        absent.copy(QStringLiteral("written nowhere"));
        EXPECT_TRUE(absent.store->isWaitingForKey());
        ASSERT_EQ(notices.count(), 1);
        EXPECT_TRUE(notices.notices().first().message.contains(QStringLiteral("not available")));
        EXPECT_FALSE(absent.defaults->contains(kIdKey));
    }

    useBus(true);
    ASSERT_TRUE(session().startKeyring(true));
    {
        test::ScopedNoticeCapture notices;
        Installation::Start open = installation.start();
        EXPECT_EQ(open.listed().size(), 5);
        open.copy(QStringLiteral("back again"));
        EXPECT_FALSE(open.store->isWaitingForKey());
        EXPECT_EQ(installation.storedRows(), 6);
        EXPECT_EQ(notices.count(), 0);
    }
    LibSecretStore(QStringLiteral("com.pastrelo.Secret")).clear(installation.attributes());
    session().stopKeyring();
}

// The keyring answers but its entry is gone (a new login keyring): new copies are stored under a
// new identifier kept in the keyring, the earlier rows stay, counted, over two restarts.
TEST(KeyringRecovery, AKeyringThatLostTheIdentifierGetsANewOneAndTheEarlierRowsStay)
{
    Installation installation;
    useBus(true);
    ASSERT_TRUE(session().startKeyring(true));
    LibSecretStore keyringStore(QStringLiteral("com.pastrelo.Secret"));
    {
        Installation::Start first = installation.start();
        for (const QString& text : kEarlier)
            first.copy(text);
    }
    const QByteArray old = keyringStore.lookup(installation.attributes()).value.value_or(QByteArray());
    ASSERT_EQ(old.size(), 36);
    keyringStore.clear(installation.attributes());

    QByteArray replacement;
    for (int restart = 0; restart < 2; ++restart) {
        SCOPED_TRACE(restart);
        test::ScopedNoticeCapture notices;
        Installation::Start next = installation.start();
        const QString text = restart == 0 ? QStringLiteral("новая копия") : QStringLiteral("另一个副本");
        next.copy(text);
        EXPECT_FALSE(next.store->isWaitingForKey());
        EXPECT_EQ(next.listed().first(), text);
        EXPECT_EQ(next.listed().size(), restart + 1);
        EXPECT_EQ(installation.storedRows(), 4 + restart);
        ASSERT_EQ(notices.count(), 1);
        EXPECT_TRUE(notices.notices().first().message.contains(QStringLiteral("3 items of your history cannot be read")));
        EXPECT_TRUE(notices.notices().first().message.contains(QStringLiteral("does not delete them")));
        if (restart == 0) {
            EXPECT_EQ(notices.notices().first().title, QStringLiteral("Earlier history cannot be read"));
            replacement = keyringStore.lookup(installation.attributes()).value.value_or(QByteArray());
        }
        EXPECT_EQ(replacement.size(), 36);
        EXPECT_NE(replacement, old);
        EXPECT_EQ(keyringStore.lookup(installation.attributes()).value, replacement);
    }

    // The earlier rows were never touched: with the old identifier back they read again.
    keyringStore.store(QStringLiteral("x"), installation.attributes(), old);
    {
        Installation::Start restored = installation.start();
        for (const QString& text : kEarlier)
            EXPECT_TRUE(restored.listed().contains(text));
    }
    keyringStore.clear(installation.attributes());
    session().stopKeyring();
}

} // namespace
