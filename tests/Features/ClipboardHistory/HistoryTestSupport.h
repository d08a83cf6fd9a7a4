#pragma once

#include "StoreListTestSupport.h"

#include "Features/ClipboardHistory/ClipboardHistoryListModel.h"
#include "Features/ClipboardHistory/ClipboardHistoryViewModel.h"
#include "Platform/UserDefaults.h"

#include <memory>

namespace pastrelo::test {

// The history tab over the shared store fixture, with a defaults file of its own.
class HistoryTest : public StoreListTest {
protected:
    HistoryTest()
        : StoreListTest(QStringLiteral("history"))
    {
    }

    void SetUp() override
    {
        StoreListTest::SetUp();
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
        for (auto text = texts.crbegin(); text != texts.crend(); ++text)
            addText(*text);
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

    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<ClipboardHistoryViewModel> vm;
    QList<QUrl> opened;
    bool installedFromStore = false;
    int installationChecks = 0;
    int reviewRequests = 0;
};

} // namespace pastrelo::test
