#pragma once

#include "Features/ClipboardHistory/StoreListTestSupport.h"
#include "Features/Favorites/FavoritesListModel.h"
#include "Features/Favorites/FavoritesViewModel.h"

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

// The favourites tab over the shared store fixture, with the row density it reads.
class FavoritesTest : public StoreListTest {
protected:
    FavoritesTest()
        : StoreListTest(QStringLiteral("favorites"))
    {
    }

    void SetUp() override
    {
        StoreListTest::SetUp();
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
            addText(text, pinned, starred);
        }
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

    InterfaceStyle style = InterfaceStyle::comfortable;
    std::unique_ptr<FavoritesViewModel> vm;
};

} // namespace pastrelo::test
