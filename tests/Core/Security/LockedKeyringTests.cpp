// The real Secret Service (gnome-keyring on a private D-Bus session of its own, see KeyringSession)
// locked and opened again while the program's pieces use it.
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

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace pastrelo;
using State = SecretStore::State;

namespace {

const QString kIdKey = QStringLiteral("com.pastrelo.anonymous_instance_id");

TEST(LockedKeyring, LooksEmptyButNeverLeadsToANewIdentifier)
{
    pastrelo::test::KeyringSession session;
    ASSERT_TRUE(session.busUp());
    // This process talks only to the private bus (before any connection is made).
    qputenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8());

    ASSERT_TRUE(session.startKeyring(true));
    const QString path = pastrelo::test::makeTempDir(QStringLiteral("defaults")) + QStringLiteral("/defaults.json");
    UserDefaults defaults(path);
    const QString sealed = EncryptionService(SecretStore::system(), &defaults).encrypt(QStringLiteral("earlier")).value_or(QString());
    ASSERT_FALSE(sealed.isEmpty());
    LibSecretStore store(QStringLiteral("com.pastrelo.Secret"));
    const SecretStore::Attributes attributes{{QStringLiteral("key"), kIdKey}, {QStringLiteral("profile"), path}};
    const QByteArray identifier = store.lookup(attributes).value.value_or(QByteArray());
    ASSERT_EQ(identifier.size(), 36);

    // Same keyring file, daemon started without the password: the keyring is locked.
    ASSERT_TRUE(session.startKeyring(false));
    QElapsedTimer timer;
    timer.start();
    const SecretStore::Result locked = store.lookup(attributes);
    EXPECT_EQ(locked.state, State::locked) << locked.message.toStdString();
    EXPECT_FALSE(locked.value);
    EXPECT_EQ(store.store(QStringLiteral("x"), attributes, "replacement").state, State::locked);
    EXPECT_LT(timer.elapsed(), 3000);

    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "defaults carry the mark" : "defaults were reset");
        UserDefaults current(path);
        if (!marked)
            current.remove(InstallationIdentifier::markerKey);
        ScopedLogCapture capture;
        EncryptionService service(SecretStore::system(), &current);
        EXPECT_FALSE(service.encrypt(QStringLiteral("new")));
        EXPECT_FALSE(service.decrypt(sealed));
        EXPECT_FALSE(current.contains(kIdKey));
        EXPECT_EQ(capture.logged().filter(QStringLiteral("locked")).size(), 1);
    }

    // Opened again, the keyring still holds the old identifier, and the old text reads.
    ASSERT_TRUE(session.startKeyring(true));
    EXPECT_EQ(store.lookup(attributes).value, identifier);
    UserDefaults reopened(path);
    EXPECT_EQ(EncryptionService(SecretStore::system(), &reopened).decrypt(sealed), QStringLiteral("earlier"));
    store.clear(attributes);
}

class NoApplication : public Workspace {
public:
    std::optional<RunningApplication> frontmostApplication() override { return std::nullopt; }
};

// The whole way of a copy: the monitor reads it, the store keeps it, the repository seals it with
// the key from the keyring. Locked at start with a history stored before; a copy made while locked;
// the keyring opened over D-Bus while the program runs.
TEST(LockedKeyring, HistoryComesBackAndTheCopyMadeMeanwhileIsWrittenWhenTheKeyringOpens)
{
    pastrelo::test::KeyringSession session;
    ASSERT_TRUE(session.busUp());
    qputenv("DBUS_SESSION_BUS_ADDRESS", session.address().toUtf8());
    ASSERT_TRUE(session.startKeyring(true));

    const QString root = pastrelo::test::makeTempDir(QStringLiteral("history"));
    UserDefaults defaults(root + QStringLiteral("/defaults.json"));
    DatabaseManager manager([&] { return root; });
    manager.open();
    DatabaseMigration::migrate(manager.db());
    MemoryPasteboard board;
    NoApplication workspace;
    const auto run = [&](EncryptionService& service) {
        auto store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db(), &service));
        store->setKeyRetryInterval(std::chrono::milliseconds(200));
        auto monitor = std::make_unique<ClipboardMonitor>(
            *store, board, workspace, ClipboardReader([&service](const QByteArray& bytes) { return service.keyedContentHash(bytes); }));
        return std::make_pair(std::move(store), std::move(monitor));
    };
    const auto copy = [&](ClipboardMonitor& monitor, const QString& text) {
        board.simulateCopy({{QStringLiteral("text/plain"), text.toUtf8()}});
        monitor.checkPasteboard();
    };
    const auto storedTexts = [&] {
        QStringList texts;
        Statement s(manager.db(), "SELECT text_content, content_hash FROM clipboard_items ORDER BY updated_at DESC;");
        while (s.step() == Statement::Step::row)
            texts << s.columnText(0) + QLatin1Char(' ') + s.columnText(1);
        return texts;
    };

    {
        EncryptionService before(SecretStore::system(), &defaults);
        auto earlier = run(before);
        copy(*earlier.second, QStringLiteral("copied before the lock"));
        ASSERT_EQ(earlier.first->count(), 1);
    }
    ASSERT_EQ(storedTexts().size(), 1);

    ASSERT_TRUE(session.lock());
    EncryptionService service(SecretStore::system(), &defaults);
    auto running = run(service);
    ClipboardStore* store = running.first.get();
    ClipboardMonitor* monitor = running.second.get();
    EXPECT_EQ(store->count(), 0);
    EXPECT_EQ(store->lockedItemCount(), 1);
    copy(*monitor, QStringLiteral("copied while locked"));
    ASSERT_EQ(store->count(), 1);
    EXPECT_EQ(store->items().first().text, QStringLiteral("copied while locked"));
    EXPECT_FALSE(store->items().first().contentHash);
    EXPECT_EQ(storedTexts().size(), 1);
    QTest::qWait(600); // a few rounds against the locked keyring
    EXPECT_TRUE(store->isWaitingForKey());

    ASSERT_TRUE(session.unlock());
    ASSERT_TRUE(pastrelo::test::waitUntil([&] { return !store->isWaitingForKey(); }, std::chrono::seconds(10)));
    ASSERT_EQ(store->count(), 2);
    EXPECT_EQ(store->items().at(0).text, QStringLiteral("copied while locked"));
    EXPECT_EQ(store->items().at(1).text, QStringLiteral("copied before the lock"));
    EXPECT_EQ(store->items().at(0).contentHash, service.keyedContentHash(QByteArrayLiteral("copied while locked")));
    const QStringList stored = storedTexts();
    ASSERT_EQ(stored.size(), 2);
    const QStringList newest = stored.first().split(QLatin1Char(' '));
    EXPECT_EQ(service.decrypt(newest.value(0)), QStringLiteral("copied while locked"));
    EXPECT_EQ(newest.value(1).size(), 64);

    // The same text again merges into the written item.
    copy(*monitor, QStringLiteral("copied while locked"));
    EXPECT_EQ(store->count(), 2);
    LibSecretStore(QStringLiteral("com.pastrelo.Secret"))
        .clear({{QStringLiteral("key"), kIdKey}, {QStringLiteral("profile"), defaults.filePath()}});
}

} // namespace
