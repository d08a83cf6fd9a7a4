#pragma once

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Platform/SystemLog.h"
#include "Services/PasteServiceFixture.h"
#include "support/TestSupport.h"

#include <QMap>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace pastrelo::test {

// A list tab over a real store on a database in a temporary folder, with the real paste
// service whose platform seams are fakes and a virtual clock. Items are named by their text.
class StoreListTest : public ::testing::Test {
protected:
    explicit StoreListTest(const QString& folderName)
        : folder(makeTempDir(folderName))
    {
    }

    void SetUp() override
    {
        manager.open();
        DatabaseMigration::migrate(manager.db());
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        store->setClock([this] { return now = now.addSecs(1); });
    }

    // Stores a text item copied a second after the last one.
    void addText(const QString& text, bool pinned = false, bool starred = false)
    {
        now = now.addSecs(1);
        const ClipboardItem item(QUuid::createUuid(), ClipboardType::text, now, now, text, std::nullopt,
                                 std::nullopt, QStringLiteral("Editor"), QStringLiteral("org.example.editor"),
                                 pinned, starred, false, ContentHasher::hash(text));
        store->add(item);
        ids.insert(text, item.id);
    }

    QUuid id(const QString& text) const { return ids.value(text); }
    QUuid id(const char* text) const { return id(QString::fromUtf8(text)); }

    // Texts of the items with these ids, sorted; "?" for an id no longer stored.
    QStringList names(const QSet<QUuid>& set) const
    {
        QStringList result;
        for (const QUuid& uuid : set)
            result.append(ids.key(uuid, QStringLiteral("?")));
        result.sort();
        return result;
    }
    QString name(const std::optional<QUuid>& uuid) const
    {
        return uuid ? ids.key(*uuid, QStringLiteral("?")) : QStringLiteral("-");
    }
    QString pasteboardText() const { return QString::fromUtf8(paste.pasteboard.content(QStringLiteral("text/plain"))); }

    QString folder;
    DatabaseManager manager{[this] { return folder; }};
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, QTimeZone::utc());
    PasteFixture paste;
    std::unique_ptr<ClipboardStore> store;
    QMap<QString, QUuid> ids;
    ScopedLogCapture capture;
};

} // namespace pastrelo::test
