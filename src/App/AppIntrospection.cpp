/*
 * Turns one text request into one short text reply, calling the delegate, its clipboard store or
 * the settings directly to do what was asked. A request is matched from top to bottom: first the
 * one for reopening, then a gate, and below it those used for tests. For "state", describe() reads
 * the delegate and the shared services and builds one JSON object from the small functions above
 * it, several of which give null for a part that does not exist. No state is kept here between
 * requests, so a row number means the item at that place when the request is handled.
 */
#include "AppIntrospection.h"

#include "AppDelegate.h"
#include "ClipboardPanel.h"
#include "HostWindow.h"
#include "StartupTimeline.h"
#include "StatusItem.h"

#include "Core/Clipboard/ClipboardMonitor.h"
#include "Core/Clipboard/ClipboardStore.h"
#include "Core/Hotkeys/GlobalHotkeyManager.h"
#include "Features/Onboarding/OnboardingViewModel.h"
#include "Platform/ActivationPolicy.h"
#include "Platform/DisplayName.h"
#include "Platform/NotificationCenter.h"
#include "Platform/WindowStates.h"
#include "Repositories/SettingsRepository.h"
#include "Services/ScreenCaptureService.h"

#include <QAction>
#include <QQuickItem>
#include <QCoreApplication>
#include <QJsonArray>
#include <QSGRendererInterface>
#include <QJsonDocument>
#include <QMenu>
#include <QMetaEnum>
#include <QSet>
#include <QUuid>
#include <QQuickItem>
#include <QSystemTrayIcon>

namespace pastrelo::AppIntrospection {
namespace {

// Order is x, y, width, height, so a reader must index by position. A default QRect comes out as
// [0, 0, 0, 0], which is how a hidden menu is reported.
QJsonArray rect(const QRect& r)
{
    return QJsonArray{r.x(), r.y(), r.width(), r.height()};
}

// The part common to every window. A window not created yet is JSON null, which hostWindow()
// relies on to tell it from a hidden one, an object with "visible" false.
QJsonValue window(const QWindow* w)
{
    if (!w)
        return QJsonValue::Null;
    QJsonArray states;
    for (const QByteArray& state : WindowStates::currentStates(w))
        states.append(QString::fromLatin1(state));
    // "winId" is asked for only once a platform window exists, because QWindow::winId() would
    // otherwise create one and the description would change what it describes. 0 therefore means
    // no native window yet. The id goes out as a double, the number type of JSON, exact up to
    // 2^53.
    return QJsonObject{
        {QStringLiteral("visible"), w->isVisible()},
        {QStringLiteral("active"), w->isActive()},
        {QStringLiteral("frame"), rect(w->frameGeometry())},
        {QStringLiteral("minimumSize"), QJsonArray{w->minimumWidth(), w->minimumHeight()}},
        {QStringLiteral("winId"), w->handle() ? double(w->winId()) : 0.0},
        {QStringLiteral("title"), w->title()},
        {QStringLiteral("netWmState"), states},
    };
}

// Where the named items of a view are on the screen, for tests that click them.
void collectNamedItems(const QQuickItem* item, QJsonObject& into)
{
    // In Qt Quick an item is visible only if its ancestors are too, so nothing below a hidden item
    // can be on the screen and the whole branch is skipped.
    if (!item->isVisible())
        return;
    // An item without a name is left out, but its children are still visited. Names are keys here:
    // if two visible items share one, the item visited later replaces the earlier, and a parent is
    // visited before its children.
    if (!item->objectName().isEmpty()) {
        const QPointF topLeft = item->mapToGlobal(QPointF(0, 0));
        into.insert(item->objectName(), rect(QRectF(topLeft, item->size()).toRect()));
    }
    const QList<QQuickItem*> children = item->childItems();
    for (const QQuickItem* child : children)
        collectNamedItems(child, into);
}

// Adds to window() what only a HostWindow knows. A null pointer passes through as JSON null, and
// the isObject() test below is also what keeps the later uses of w from dereferencing it.
QJsonValue hostWindow(const HostWindow* w)
{
    QJsonValue value = window(w);
    if (value.isObject()) {
        // toObject() hands out a copy, so the additions reach the result only through the
        // assignment back to value at the end.
        QJsonObject object = value.toObject();
        object.insert(QStringLiteral("rootLoaded"), w->hasRoot());
        QJsonObject items;
        // A hidden window keeps an empty "items" object, so a test cannot pick up a position where
        // nothing can be clicked.
        if (w->isVisible())
            collectNamedItems(w->contentItem(), items);
        object.insert(QStringLiteral("items"), items);
        // The panel's root names the tab it shows.
        if (const QObject* root = w->rootObject(); root && root->property("selectedTabName").isValid())
            object.insert(QStringLiteral("selectedTab"), root->property("selectedTabName").toString());
        value = object;
    }
    return value;
}

// What draws the panel: Qt Quick's own software renderer, or a graphics API.
QString sceneGraph(const ClipboardPanel* panel)
{
    // "none" covers both a panel that does not exist and one whose scene graph has not settled on
    // a graphics API yet.
    const QSGRendererInterface* renderer = panel ? panel->rendererInterface() : nullptr;
    if (!renderer || renderer->graphicsApi() == QSGRendererInterface::Unknown)
        return QStringLiteral("none");
    return renderer->graphicsApi() == QSGRendererInterface::Software ? QStringLiteral("software")
                                                                      : QStringLiteral("graphicsApi");
}

QJsonValue statusItem(const StatusItem* item)
{
    if (!item)
        return QJsonValue::Null;
    // Filled in the order of the menu's actions, separators included, as entryRects is below.
    // While the menu shows, the same index therefore means the same entry in both arrays.
    QJsonArray entries;
    const QList<QAction*> actions = item->menu().actions();
    for (const QAction* action : actions) {
        if (action->isSeparator())
            entries.append(QJsonObject{{QStringLiteral("separator"), true}});
        else
            entries.append(QJsonObject{{QStringLiteral("title"), action->text()},
                                       {QStringLiteral("shortcut"), action->shortcut().toString(QKeySequence::PortableText)}});
    }
    const QMenu& menu = item->menu();
    // Where each entry is on the screen while the menu shows, for tests that click one.
    QJsonArray entryRects;
    // The array stays empty while the menu is hidden. actionGeometry() is relative to the menu, so
    // the corner is mapped to the screen while the size is kept.
    if (menu.isVisible()) {
        for (QAction* action : actions) {
            const QRect local = menu.actionGeometry(action);
            entryRects.append(rect(QRect(menu.mapToGlobal(local.topLeft()), local.size())));
        }
    }
    return QJsonObject{
        {QStringLiteral("trayAvailable"), QSystemTrayIcon::isSystemTrayAvailable()},
        {QStringLiteral("visible"), item->trayIcon().isVisible()},
        {QStringLiteral("geometry"), rect(item->trayIcon().geometry())},
        {QStringLiteral("usesOwnIcon"), item->usesOwnIcon()},
        {QStringLiteral("menuVisible"), menu.isVisible()},
        {QStringLiteral("menuGeometry"), rect(menu.isVisible() ? menu.frameGeometry() : QRect())},
        {QStringLiteral("menu"), entries},
        {QStringLiteral("menuEntryRects"), entryRects},
    };
}

// Null when no application has been remembered. The process and window numbers are converted to
// double for JSON, as in window().
QJsonValue application(const std::optional<RunningApplication>& app)
{
    if (!app)
        return QJsonValue::Null;
    return QJsonObject{
        {QStringLiteral("pid"), double(app->processIdentifier)},
        {QStringLiteral("window"), double(app->window)},
        {QStringLiteral("bundleIdentifier"), app->bundleIdentifier},
        {QStringLiteral("name"), app->localizedName},
    };
}

// The page the onboarding shows (its controls are among its window's items).
QJsonValue onboarding(const AppDelegate& delegate)
{
    const OnboardingViewModel* model = delegate.onboardingViewModel();
    if (!model)
        return QJsonValue::Null;
    return QJsonObject{
        {QStringLiteral("currentPage"), model->currentPage()},
        {QStringLiteral("completed"), model->isCompleted()},
    };
}

// Lists the notices in the order the delegate holds them, with an empty array rather than null
// when there are none.
QJsonArray notices(const AppDelegate& delegate)
{
    QJsonArray shown;
    for (const UserNotice::Notice& notice : delegate.noticesShown())
        shown.append(QJsonObject{{QStringLiteral("title"), notice.title}, {QStringLiteral("message"), notice.message}});
    return shown;
}

} // namespace

// Only the presence of the variable counts: set to an empty text or to 0, it still enables the
// requests. handle() does not call this, but takes the answer as its testRequests argument.
bool testRequestsEnabled()
{
    return qEnvironmentVariableIsSet(environmentVariable);
}

QJsonObject describe(const AppDelegate& delegate)
{
    // The policy is reported as one of two words: whatever is not accessory comes out as
    // "regular".
    const bool accessory = ActivationPolicy::shared().policy() == ActivationPolicy::Policy::accessory;
    return QJsonObject{
        {QStringLiteral("pid"), double(QCoreApplication::applicationPid())},
        {QStringLiteral("activationPolicy"), accessory ? QStringLiteral("accessory") : QStringLiteral("regular")},
        {QStringLiteral("panel"), hostWindow(delegate.window())},
        {QStringLiteral("settingsWindow"), hostWindow(delegate.settingsWindow())},
        {QStringLiteral("onboardingWindow"), hostWindow(delegate.onboardingWindow())},
        {QStringLiteral("onboarding"), onboarding(delegate)},
        {QStringLiteral("previewActive"), delegate.isSettingsPreviewActive()},
        {QStringLiteral("clickOutsideMonitor"), delegate.hasClickOutsideMonitor()},
        {QStringLiteral("hotkeyObserver"), delegate.hasHotkeyObserver()},
        {QStringLiteral("hotkeysRegistered"), double(GlobalHotkeyManager::shared().registeredCount())},
        {QStringLiteral("previousApp"), application(delegate.previousApp())},
        {QStringLiteral("statusItem"), statusItem(delegate.statusItem())},
        {QStringLiteral("storeCount"), delegate.clipboardStore().count()},
        {QStringLiteral("pendingCount"), delegate.clipboardStore().pendingItemCount()},
        {QStringLiteral("notices"), notices(delegate)},
        {QStringLiteral("clipboardMonitorRunning"), delegate.clipboardMonitor() && delegate.clipboardMonitor()->isRunning()},
        {QStringLiteral("terminationSteps"), QJsonArray::fromStringList(delegate.terminationSteps())},
        {QStringLiteral("startupSteps"), StartupTimeline::steps()},
        {QStringLiteral("sceneGraph"), sceneGraph(delegate.window())},
        {QStringLiteral("screenCaptureOverlays"), ScreenCaptureService::shared().overlayCount()},
        {QStringLiteral("screenCapture"),
         QString::fromLatin1(QMetaEnum::fromType<ScreenCaptureService::State>().valueToKey(int(ScreenCaptureService::shared().state())))},
    };
}

QByteArray handle(AppDelegate& delegate, const QByteArray& request, bool testRequests)
{
    if (request == "reopen" || request.startsWith("reopen ")) {
        // One history is open in one X session: a launch from another display is told where
        // the program runs instead of opening the panel on a screen its user cannot see.
        const QString from = QString::fromUtf8(request.mid(7)).trimmed();
        // A plain "reopen" leaves from empty, since mid(7) starts past its six characters. It then
        // counts as coming from this session, and the panel is opened here. Otherwise the reply
        // carries this process's own DISPLAY, for example "elsewhere :0".
        const QString here = DisplayName::currentSession();
        if (!from.isEmpty() && from != here)
            return QByteArrayLiteral("elsewhere ") + qgetenv("DISPLAY");
        delegate.applicationShouldHandleReopen(delegate.hasVisibleWindows());
        return QByteArrayLiteral("ok");
    }
    // Whatever must work in normal use has to stand above this line. With test requests off, even
    // "state" gets the same reply as a request that does not exist.
    if (!testRequests)
        return QByteArrayLiteral("unknown");
    if (request == "state")
        return QJsonDocument(describe(delegate)).toJson(QJsonDocument::Compact);
    if (request == "toggleWindow") {
        delegate.toggleWindow();
        return QByteArrayLiteral("ok");
    }
    if (request == "openSettings") {
        delegate.openSettings();
        return QByteArrayLiteral("ok");
    }
    // What the appearance settings do when a theme is saved: "setTheme Dark".
    if (request.startsWith("setTheme ")) {
        // Each offset passed to mid() is the length of the prefix with its space, 9 for "setTheme
        // ", and must change with it. The prefix needs that space: a bare "setTheme" matches
        // nothing and ends at "unknown".
        const std::optional<AppTheme> theme = appThemeFromRawValue(QString::fromUtf8(request.mid(9)));
        if (!theme)
            return QByteArrayLiteral("unknown theme");
        // The whole settings are loaded, one field is changed and all are written back, so the
        // others keep their values. The notification comes after the save, so that an observer
        // which loads the settings in response finds the new theme.
        AppSettings settings = SettingsRepository::shared().load();
        settings.theme = *theme;
        SettingsRepository::shared().save(settings);
        NotificationCenter::defaultCenter().post(Notifications::themeChanged);
        return QByteArrayLiteral("ok");
    }
    // Stars or unstars the history's n-th item, newest first: "toggleFavorite 0".
    if (request.startsWith("toggleFavorite ")) {
        bool ok = false;
        const qsizetype row = request.mid(15).toLongLong(&ok);
        ClipboardStore& store = delegate.clipboardStore();
        // A number that fails to parse leaves row at 0, which is a valid row, so ok has to be
        // tested as well. With three items, rows 0 to 2 are accepted; 3, -1 and "x" are refused.
        if (!ok || row < 0 || row >= store.items().size())
            return QByteArrayLiteral("no such item");
        store.toggleFavorite(store.items().at(row).id);
        return QByteArrayLiteral("ok");
    }
    // Pins or unpins the history's n-th item, newest first: "togglePin 0".
    if (request.startsWith("togglePin ")) {
        bool ok = false;
        const qsizetype row = request.mid(10).toLongLong(&ok);
        ClipboardStore& store = delegate.clipboardStore();
        if (!ok || row < 0 || row >= store.items().size())
            return QByteArrayLiteral("no such item");
        store.togglePin(store.items().at(row).id);
        return QByteArrayLiteral("ok");
    }
    // Deletes the history's n-th item, or several: "delete 3", "delete 0 4 7".
    if (request.startsWith("delete ")) {
        ClipboardStore& store = delegate.clipboardStore();
        // Rows are turned into ids before anything is deleted, because a deletion would shift the
        // rows after it: "delete 0 4 7" means three places in the same list. One bad row refuses
        // the whole request with nothing deleted, and so does a doubled space, which yields an
        // empty part.
        QSet<QUuid> ids;
        for (const QByteArray& part : request.mid(7).split(' ')) {
            bool ok = false;
            const qsizetype row = part.toLongLong(&ok);
            if (!ok || row < 0 || row >= store.items().size())
                return QByteArrayLiteral("no such item");
            ids.insert(store.items().at(row).id);
        }
        // The set holds at least one id here, as split() yields at least one part and a bad part
        // has already returned. Repeats fall together, so "delete 2 2" takes the single-item path.
        if (ids.size() == 1)
            store.deleteItem(*ids.cbegin());
        else
            store.deleteItems(ids);
        return QByteArrayLiteral("ok");
    }
    // What typing into the history's search field does: "search <UTF-8 text>" ("search " clears).
    if (request.startsWith("search ")) {
        // The panel must have been created, but need not be showing. A missing window, root or
        // view model each ends as a null pointer and the reply "no panel".
        const QObject* root = delegate.window() ? delegate.window()->rootObject() : nullptr;
        QObject* history = root ? qvariant_cast<QObject*>(root->property("historyViewModel")) : nullptr;
        if (!history)
            return QByteArrayLiteral("no panel");
        // The text is passed on untrimmed, so spaces typed at either end are part of the query.
        history->setProperty("searchQuery", QString::fromUtf8(request.mid(7)));
        return QByteArrayLiteral("ok");
    }
    // What a click on the n-th tab of the tab strip does: "selectTab 6".
    if (request.startsWith("selectTab ")) {
        const QObject* root = delegate.window() ? delegate.window()->rootObject() : nullptr;
        QObject* panel = root ? qvariant_cast<QObject*>(root->property("viewModel")) : nullptr;
        bool ok = false;
        const int tab = request.mid(10).toInt(&ok);
        // A tab number that does not parse gets the same reply as a missing panel.
        if (!panel || !ok)
            return QByteArrayLiteral("no panel");
        panel->setProperty("selectedTab", tab);
        return QByteArrayLiteral("ok");
    }
    // What the settings do when the history limit is saved: "setLimit 100" (0: no limit).
    if (request.startsWith("setLimit ")) {
        bool ok = false;
        const qint64 limit = request.mid(9).toLongLong(&ok);
        // Without this test "setLimit abc" would be taken as 0 and lift the limit, since a failed
        // conversion returns 0.
        if (!ok)
            return QByteArrayLiteral("bad limit");
        AppSettings settings = SettingsRepository::shared().load();
        settings.historyLimit = limit;
        SettingsRepository::shared().save(settings);
        return QByteArrayLiteral("ok");
    }
    if (request == "completeOnboarding") {
        // The delegate has a model only while the onboarding is under way. Its completion handler
        // releases the model with deleteLater(), so the object outlives this call even though it
        // finishes inside it.
        if (OnboardingViewModel* model = delegate.onboardingViewModel()) {
            model->completeOnboarding();
            return QByteArrayLiteral("ok");
        }
        return QByteArrayLiteral("no onboarding");
    }
    // Reached by requests that match no name above, including those that lack the space and
    // argument their prefix asks for.
    return QByteArrayLiteral("unknown");
}

} // namespace pastrelo::AppIntrospection
