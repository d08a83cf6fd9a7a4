// The Privacy pane's view model with a fake device authenticator behind the real privacy
// manager: which changes ask first and with what reason, that a refusal stores nothing and a
// grant stores exactly the field, that an answer arriving after the pane has gone applies
// nothing, and clearing the history on a real database.
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Clipboard/ContentHasher.h"
#include "Core/Database/DatabaseManager.h"
#include "Core/Database/DatabaseMigration.h"
#include "Core/Security/PrivacyManager.h"
#include "Features/Settings/PrivacySettingsModel.h"
#include "HeldAuthenticator.h"
#include "SettingsPaneFixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace pastrelo;
using test::storedRecord;
using Action = SensitiveContentAction;

namespace {

using test::HeldAuthenticator;

class PrivacyPaneTest : public test::SettingsPaneFixture {
protected:
    PrivacyPaneTest()
    {
        auto owned = std::make_unique<HeldAuthenticator>();
        device = owned.get();
        privacy.setAuthenticator(std::move(owned));
        // The settling pause after a prompt, without the wait.
        privacy.setScheduler([](std::chrono::milliseconds, QObject* context, std::function<void()> work) {
            QMetaObject::invokeMethod(context, std::move(work), Qt::DirectConnection);
        });
    }

    PrivacyManager privacy;
    HeldAuthenticator* device = nullptr;
};

AppSettings record(bool detection, Action action, bool requireAuth)
{
    AppSettings s = storedRecord();
    s.sensitiveContentDetection = detection;
    s.sensitiveContentAction = action;
    s.requireAuthForSensitiveContent = requireAuth;
    return s;
}

struct ProtectedCase {
    const char* name;
    AppSettings start;
    std::function<void(PrivacySettingsModel&)> act;
    std::function<void(AppSettings&)> change; // what a granted change stores
    const char* reason;                       // nullptr: no prompt, stored at once
};

const std::vector<ProtectedCase>& protectedCases()
{
    static const std::vector<ProtectedCase> cases = {
        {"required: detection off", record(true, Action::hide, true),
         [](auto& m) { m.setSensitiveContentDetection(false); }, [](auto& s) { s.sensitiveContentDetection = false; },
         "disable sensitive content detection"},
        {"required: Hide to Show", record(true, Action::hide, true), [](auto& m) { m.chooseSensitiveAction(0); },
         [](auto& s) { s.sensitiveContentAction = Action::show; }, "change sensitive content setting to Show (unmasked)"},
        {"required: Hide to Don't copy", record(true, Action::hide, true), [](auto& m) { m.chooseSensitiveAction(3); },
         [](auto& s) { s.sensitiveContentAction = Action::dontCopy; }, "change sensitive content protection setting"},
        {"required: Show to first 3", record(true, Action::show, true), [](auto& m) { m.chooseSensitiveAction(2); },
         [](auto& s) { s.sensitiveContentAction = Action::showFirstThree; }, "change sensitive content protection setting"},
        {"requirement off", record(true, Action::hide, true), [](auto& m) { m.setRequireAuthForSensitiveContent(false); },
         [](auto& s) { s.requireAuthForSensitiveContent = false; }, "disable the password requirement"},
        {"requirement on", record(true, Action::hide, false), [](auto& m) { m.setRequireAuthForSensitiveContent(true); },
         [](auto& s) { s.requireAuthForSensitiveContent = true; }, "enable the password requirement"},
        {"required: detection on", record(false, Action::hide, true),
         [](auto& m) { m.setSensitiveContentDetection(true); }, [](auto& s) { s.sensitiveContentDetection = true; },
         nullptr},
        {"not required: detection off", record(true, Action::hide, false),
         [](auto& m) { m.setSensitiveContentDetection(false); }, [](auto& s) { s.sensitiveContentDetection = false; },
         nullptr},
        {"not required: Hide to Show", record(true, Action::hide, false), [](auto& m) { m.chooseSensitiveAction(0); },
         [](auto& s) { s.sensitiveContentAction = Action::show; }, nullptr},
        {"retention", record(true, Action::hide, true), [](auto& m) { m.chooseAutoDelete(1); },
         [](auto& s) { s.autoDeleteHistory = AutoDeleteHistory::oneHour; }, nullptr},
    };
    return cases;
}

TEST_F(PrivacyPaneTest, AGrantedChangeStoresExactlyItsField)
{
    for (const ProtectedCase& c : protectedCases()) {
        SCOPED_TRACE(c.name);
        store(c.start);
        device->reasons.clear();
        PrivacySettingsModel model(privacy);
        QSignalSpy changed(&model, &SettingsPaneModel::settingsChanged);
        c.act(model);
        AppSettings expected = c.start;
        c.change(expected);
        if (c.reason) {
            EXPECT_EQ(device->reasons, QStringList{QLatin1String(c.reason)});
            EXPECT_TRUE(model.isAuthenticatingSetting());
            EXPECT_EQ(stored(), c.start) << "nothing stored while the prompt is open";
            EXPECT_EQ(model.settings(), c.start) << "the control keeps showing the stored value";
            device->answer(true);
        } else {
            EXPECT_TRUE(device->reasons.isEmpty());
        }
        EXPECT_FALSE(model.isAuthenticatingSetting());
        EXPECT_EQ(stored(), expected);
        EXPECT_EQ(model.settings(), expected);
        EXPECT_EQ(changed.count(), 1);
    }
}

TEST_F(PrivacyPaneTest, ARefusedOrImpossiblePromptStoresNothing)
{
    for (const bool available : {true, false}) {
        for (const ProtectedCase& c : protectedCases()) {
            if (!c.reason)
                continue;
            SCOPED_TRACE(testing::Message() << c.name << (available ? ", refused" : ", no authentication here"));
            store(c.start);
            const QByteArray before = storedBytes();
            device->available = available;
            PrivacySettingsModel model(privacy);
            QSignalSpy changed(&model, &SettingsPaneModel::settingsChanged);
            c.act(model);
            if (available)
                device->answer(false);
            EXPECT_FALSE(model.isAuthenticatingSetting());
            EXPECT_FALSE(privacy.isAuthenticating());
            EXPECT_EQ(storedBytes(), before);
            EXPECT_EQ(model.settings(), c.start);
            EXPECT_EQ(changed.count(), 1) << "the controls are told to show the stored values again";
        }
    }
}

TEST_F(PrivacyPaneTest, ChoosingTheStoredValueAsksAndStoresNothing)
{
    store(record(true, Action::hide, true));
    const QByteArray before = storedBytes();
    PrivacySettingsModel model(privacy);
    model.setSensitiveContentDetection(true);
    model.chooseSensitiveAction(1);
    model.setRequireAuthForSensitiveContent(true);
    model.chooseAutoDelete(3);
    model.chooseSensitiveAction(7);
    model.chooseAutoDelete(-1);
    EXPECT_TRUE(device->reasons.isEmpty());
    EXPECT_EQ(storedBytes(), before);
}

TEST_F(PrivacyPaneTest, WhileAPromptIsOpenTheSensitiveControlsTakeNoChanges)
{
    store(record(true, Action::hide, true));
    PrivacySettingsModel model(privacy);
    model.setSensitiveContentDetection(false);
    ASSERT_TRUE(model.isAuthenticatingSetting());

    model.chooseSensitiveAction(0);
    model.setRequireAuthForSensitiveContent(false);
    model.setSensitiveContentDetection(false);
    EXPECT_EQ(device->reasons.size(), 1) << "no second prompt";
    // Retention stays usable, and is stored with the record as it stands.
    model.chooseAutoDelete(4);
    EXPECT_EQ(stored().autoDeleteHistory, AutoDeleteHistory::thirtyDays);
    EXPECT_TRUE(stored().sensitiveContentDetection);

    device->answer(true);
    AppSettings expected = record(false, Action::hide, true);
    expected.autoDeleteHistory = AutoDeleteHistory::thirtyDays;
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(device->reasons.size(), 1);
}

TEST_F(PrivacyPaneTest, ALateAnswerAppliesNothingOnceThePaneHasGone)
{
    for (const bool deleted : {false, true}) {
        SCOPED_TRACE(deleted ? "pane deleted" : "pane closed");
        store(record(true, Action::hide, true));
        auto model = std::make_unique<PrivacySettingsModel>(privacy);
        model->setRequireAuthForSensitiveContent(false);
        ASSERT_EQ(device->open.size(), 1U);

        // Another pane saves meanwhile; the gone pane must not write over it.
        AppSettings other = stored();
        other.saveImages = false;
        SettingsRepository::shared().save(other);
        const QByteArray before = storedBytes();
        if (deleted)
            model.reset();
        else
            model->close();
        device->answer(true);
        EXPECT_EQ(storedBytes(), before);
        EXPECT_FALSE(privacy.isAuthenticating());
        if (model) {
            EXPECT_TRUE(model->requireAuthForSensitiveContent());
            model->chooseAutoDelete(0);
            model->setSensitiveContentDetection(false);
            EXPECT_EQ(storedBytes(), before) << "a closed pane saves nothing";
        }
        device->reasons.clear();
    }
}

TEST_F(PrivacyPaneTest, RowsFollowTheStoredValuesAndAHiddenRequirementStaysInForce)
{
    struct Case {
        AppSettings start;
        bool showsAction;
        bool showsRequirement;
    };
    const Case cases[] = {
        {record(true, Action::hide, true), true, true},
        {record(true, Action::showFirstThree, false), true, true},
        {record(true, Action::show, true), true, false},
        {record(true, Action::dontCopy, true), true, false},
        {record(false, Action::hide, true), false, false},
    };
    for (const Case& c : cases) {
        store(c.start);
        PrivacySettingsModel model(privacy);
        SCOPED_TRACE(testing::Message() << rawValue(c.start.sensitiveContentAction).toStdString() << " detection "
                                        << c.start.sensitiveContentDetection);
        EXPECT_EQ(model.showsSensitiveAction(), c.showsAction);
        EXPECT_EQ(model.showsRequireAuth(), c.showsRequirement);
    }

    store(record(true, Action::hide, true));
    PrivacySettingsModel model(privacy);
    EXPECT_EQ(model.sensitiveActionSubtitle(),
              QStringLiteral("Action to take when sensitive data is found. (Protected by your password)"));
    model.chooseSensitiveAction(0);
    device->answer(true);
    EXPECT_FALSE(model.showsRequireAuth());
    EXPECT_TRUE(stored().requireAuthForSensitiveContent);
    // Still asked for, although its row is hidden.
    model.chooseSensitiveAction(1);
    model.setSensitiveContentDetection(false);
    EXPECT_EQ(device->reasons.size(), 2);
    device->answer(false);
    model.setSensitiveContentDetection(false);
    EXPECT_EQ(device->reasons.last(), QStringLiteral("disable sensitive content detection"));
    device->answer(true);
    EXPECT_FALSE(model.showsSensitiveAction());
    EXPECT_FALSE(stored().sensitiveContentDetection);

    store(record(true, Action::hide, false));
    EXPECT_EQ(PrivacySettingsModel(privacy).sensitiveActionSubtitle(),
              QStringLiteral("Action to take when sensitive data is found."));
}

TEST_F(PrivacyPaneTest, MenusListTheirChoicesInOrder)
{
    EXPECT_EQ(PrivacySettingsModel::autoDeleteChoices(),
              (QStringList{QStringLiteral("Never"), QStringLiteral("After 1 hour"), QStringLiteral("After 1 day"),
                           QStringLiteral("After 7 days"), QStringLiteral("After 30 days")}));
    EXPECT_EQ(PrivacySettingsModel::sensitiveActionChoices(),
              (QStringList{QStringLiteral("Show"), QStringLiteral("Hide"), QStringLiteral("Show first 3 characters"),
                           QStringLiteral("Don't copy it")}));
    PrivacySettingsModel model(privacy);
    EXPECT_EQ(model.autoDeleteIndex(), 3);
    EXPECT_EQ(model.sensitiveActionIndex(), 1);
}

// ---- clearing the history, on a real database ------------------------------------------------

class ClearHistoryTest : public PrivacyPaneTest {
protected:
    void SetUp() override
    {
        PrivacyPaneTest::SetUp();
        manager.open();
        DatabaseMigration::migrate(manager.db());
        history = std::make_unique<ClipboardStore>(ClipboardRepository(manager.db()));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        const struct {
            const char* text;
            bool pinned;
            bool favorite;
        } items[] = {{"plain", false, false}, {"pinned", true, false}, {"starred", false, true}, {"both", true, true}};
        for (const auto& item : items) {
            const QString text = QLatin1String(item.text);
            history->add(ClipboardItem(QUuid::createUuid(), ClipboardType::text, now, now, text, std::nullopt,
                                       std::nullopt, std::nullopt, std::nullopt, item.pinned, item.favorite, false,
                                       ContentHasher::hash(text)));
        }
    }
    QStringList storedTexts()
    {
        QStringList texts;
        for (const ClipboardItem& item : ClipboardRepository(manager.db()).fetchAll())
            texts.append(item.text.value_or(QString()));
        texts.sort();
        return texts;
    }

    QString folder = test::makeTempDir(QStringLiteral("history"));
    DatabaseManager manager{[this] { return folder; }};
    std::unique_ptr<ClipboardStore> history;
};

TEST_F(ClearHistoryTest, OnlyTheConfirmationClearsAndPinnedItemsStay)
{
    PrivacySettingsModel model(privacy);
    model.setStore(history.get());
    const QStringList all{QStringLiteral("both"), QStringLiteral("pinned"), QStringLiteral("plain"),
                          QStringLiteral("starred")};
    ASSERT_EQ(storedTexts(), all);

    QSignalSpy shown(&model, &PrivacySettingsModel::showConfirmClearChanged);
    model.requestClear();
    EXPECT_TRUE(model.showConfirmClear());
    EXPECT_EQ(storedTexts(), all) << "asking clears nothing";
    model.cancelClear();
    EXPECT_FALSE(model.showConfirmClear());
    model.confirmClear(); // a confirmation without the dialog: nothing
    EXPECT_EQ(storedTexts(), all);
    EXPECT_EQ(history->count(), 4);

    model.requestClear();
    model.confirmClear();
    EXPECT_FALSE(model.showConfirmClear());
    EXPECT_EQ(shown.count(), 4);
    EXPECT_EQ(storedTexts(), (QStringList{QStringLiteral("both"), QStringLiteral("pinned")}));
    ASSERT_EQ(history->count(), 2);
    EXPECT_EQ(history->items().at(0).text, QStringLiteral("both"));
    EXPECT_EQ(history->items().at(1).text, QStringLiteral("pinned"));
}

TEST_F(ClearHistoryTest, AClosedPaneClearsNothing)
{
    PrivacySettingsModel model(privacy);
    model.setStore(history.get());
    model.requestClear();
    model.close();
    model.confirmClear();
    EXPECT_EQ(history->count(), 4);
    EXPECT_EQ(storedTexts().size(), 4);
}

} // namespace
