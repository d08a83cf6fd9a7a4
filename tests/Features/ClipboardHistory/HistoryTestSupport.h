#pragma once

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Features/ClipboardHistory/ClipboardHistoryListModel.h"
#include "Features/ClipboardHistory/ClipboardHistoryViewModel.h"
#include "Platform/SystemLog.h"
#include "Platform/UserDefaults.h"
#include "Services/PasteServiceFixture.h"
#include "support/TestSupport.h"

#include <QMap>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace pastrelo::test {

// The history tab over a real store on a database in a temporary folder, with the real
// paste service whose platform seams are fakes, a defaults file of its own and a virtual clock.
class HistoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.open();
        DatabaseMigration::migrate(manager.db());
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        store->setClock([this] { return now = now.addSecs(1); });
        defaults = std::make_unique<UserDefaults>(folder + QStringLiteral("/defaults.json"));
        makeViewModel();
    }

    void makeViewModel()
    {
        ClipboardHistoryViewModel::Environment environment;
        environment.pasteService = paste.service.get();
        environment.defaults = defaults.get();
        environment.scheduler = &paste.clock;
        environment.openUrl = [this](const QUrl& url) {
            opened.append(url);
            return true;
        };
        environment.installedFromStore = [this] {
            ++installationChecks;
            return installedFromStore;
        };
        environment.requestStoreReview = [this] { ++reviewRequests; };
        vm = std::make_unique<ClipboardHistoryViewModel>(store.get(), std::move(environment));
    }

    // Stores items with these texts so that the store lists them in the order given.
    void history(const QStringList& texts)
    {
        for (auto text = texts.crbegin(); text != texts.crend(); ++text) {
            now = now.addSecs(1);
            const ClipboardItem item(QUuid::createUuid(), ClipboardType::text, now, now, *text, std::nullopt,
                                     std::nullopt, QStringLiteral("Editor"), QStringLiteral("org.example.editor"),
                                     false, false, false, ContentHasher::hash(*text));
            store->add(item);
            ids.insert(*text, item.id);
        }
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
    // The list as shown, top to bottom.
    QStringList shown() const
    {
        QStringList result;
        const ClipboardHistoryListModel& list = *vm->displayedList();
        for (int row = 0; row < list.rowCount(); ++row)
            result.append(list.itemAt(row).text.value_or(QStringLiteral("<none>")));
        return result;
    }
    QString pasteboardText() const { return QString::fromUtf8(paste.pasteboard.content(QStringLiteral("text/plain"))); }

    QString folder = makeTempDir(QStringLiteral("history"));
    DatabaseManager manager{[this] { return folder; }};
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, QTimeZone::utc());
    PasteFixture paste;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ClipboardHistoryViewModel> vm;
    QMap<QString, QUuid> ids;
    QList<QUrl> opened;
    bool installedFromStore = false;
    int installationChecks = 0;
    int reviewRequests = 0;
    ScopedLogCapture capture;
};

} // namespace pastrelo::test
