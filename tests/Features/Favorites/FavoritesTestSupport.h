#pragma once

#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Features/Favorites/FavoritesListModel.h"
#include "Features/Favorites/FavoritesViewModel.h"
#include "Platform/SystemLog.h"
#include "Services/PasteServiceFixture.h"
#include "support/TestSupport.h"

#include <QMap>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <memory>

namespace pastrelo::test {

// The item a QVariant holds (a model's ItemRole, a card's `item`); none when it holds another type.
inline std::optional<ClipboardItem> itemIn(const QVariant& value)
{
    if (value.metaType() != QMetaType::fromType<ClipboardItem>())
        return std::nullopt;
    return *static_cast<const ClipboardItem*>(value.constData());
}

// "a,b,c" as a list.
inline QStringList split(const char* list)
{
    return QString::fromUtf8(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// The favourites tab over a real store on a database in a temporary folder, with the real
// paste service whose platform seams are fakes and a virtual clock.
class FavoritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager.open();
        DatabaseMigration::migrate(manager.db());
        store = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        store->setClock([this] { return now = now.addSecs(1); });
        makeViewModel();
    }

    void makeViewModel()
    {
        FavoritesViewModel::Environment environment;
        environment.pasteService = paste.service.get();
        environment.scheduler = &paste.clock;
        environment.interfaceStyle = [this] { return style; };
        vm = std::make_unique<FavoritesViewModel>(store.get(), std::move(environment));
    }

    // Stores items with these texts so that the store lists them in the order given; a text
    // ending in "*" is starred (without the star), one ending in "^" is pinned and starred.
    void history(const QStringList& texts)
    {
        for (auto entry = texts.crbegin(); entry != texts.crend(); ++entry) {
            QString text = *entry;
            const bool pinned = text.endsWith(QLatin1Char('^'));
            const bool starred = pinned || text.endsWith(QLatin1Char('*'));
            if (starred)
                text.chop(1);
            now = now.addSecs(1);
            const ClipboardItem item(QUuid::createUuid(), ClipboardType::text, now, now, text, std::nullopt,
                                     std::nullopt, QStringLiteral("Editor"), QStringLiteral("org.example.editor"),
                                     pinned, starred, false, ContentHasher::hash(text));
            store->add(item);
            ids.insert(text, item.id);
        }
    }

    QUuid id(const QString& text) const { return ids.value(text); }
    QUuid id(const char* text) const { return id(QString::fromUtf8(text)); }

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
    // The tab's list as shown, top to bottom, read through the model's roles.
    QStringList shown() const
    {
        QStringList result;
        QAbstractListModel& list = *vm->favorites();
        for (int row = 0; row < list.rowCount(); ++row)
            result.append(list.data(list.index(row), ClipboardItemModel::TextRole).toString());
        return result;
    }
    QString pasteboardText() const { return QString::fromUtf8(paste.pasteboard.content(QStringLiteral("text/plain"))); }

    QString folder = makeTempDir(QStringLiteral("favorites"));
    DatabaseManager manager{[this] { return folder; }};
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'750'000'000'000, QTimeZone::utc());
    PasteFixture paste;
    InterfaceStyle style = InterfaceStyle::comfortable;
    std::unique_ptr<ClipboardStore> store;
    std::unique_ptr<FavoritesViewModel> vm;
    QMap<QString, QUuid> ids;
    ScopedLogCapture capture;
};

} // namespace pastrelo::test
