#include "Workspace.h"

#include "DesktopEntryIndex.h"
#include "XcbSupport.h"

#include <QFileInfo>
#include <QList>
#include <QSysInfo>

#include <unistd.h>

#include <cstring>

namespace pastrelo {
namespace {

// EWMH: a request from a pager or task bar, which window managers honour without checking
// focus-stealing rules.
constexpr std::uint32_t kSourceIndicationPager = 2;

struct WindowFacts {
    std::optional<std::uint32_t> pid;
    QByteArray wmClass;
    QByteArray clientMachine;
    QByteArray gtkApplicationId;
    QByteArray kdeDesktopFile;
    xcb_window_t transientFor = XCB_WINDOW_NONE;
};

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // The same few atoms every call; interning an existing atom is a cheap round trip, but keep
    // them anyway since Qt's connection outlives us.
    static QHash<QByteArray, xcb_atom_t> cache;
    const QByteArray key(name);
    const auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    const xcb_atom_t value = xcb::internAtom(c, name);
    if (value != XCB_ATOM_NONE)
        cache.insert(key, value);
    return value;
}

QByteArray stringProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    const auto value = xcb::getProperty(c, window, property, XCB_GET_PROPERTY_TYPE_ANY, false, 4096);
    if (!value || value->format != 8)
        return {};
    return value->value;
}

std::optional<WindowFacts> factsOf(xcb_connection_t* c, xcb_window_t window)
{
    xcb::Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!attributes)
        return std::nullopt;
    WindowFacts facts;
    facts.pid = xcb::cardinalProperty(c, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    facts.wmClass = stringProperty(c, window, XCB_ATOM_WM_CLASS);
    facts.clientMachine = stringProperty(c, window, XCB_ATOM_WM_CLIENT_MACHINE);
    facts.gtkApplicationId = stringProperty(c, window, atom(c, "_GTK_APPLICATION_ID"));
    facts.kdeDesktopFile = stringProperty(c, window, atom(c, "_KDE_NET_WM_DESKTOP_FILE"));
    if (const auto transient = xcb::cardinalProperty(c, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW))
        facts.transientFor = *transient;
    return facts;
}

// "instance\0class\0" as two strings.
std::pair<QString, QString> splitWmClass(const QByteArray& wmClass)
{
    const QList<QByteArray> parts = wmClass.split('\0');
    return {QString::fromLocal8Bit(parts.value(0)), QString::fromLocal8Bit(parts.value(1))};
}

QByteArray withoutNul(QByteArray value)
{
    const qsizetype nul = value.indexOf('\0');
    if (nul >= 0)
        value.truncate(nul);
    return value;
}

bool isThisProcess(const WindowFacts& facts)
{
    if (!facts.pid || *facts.pid != static_cast<std::uint32_t>(::getpid()))
        return false;
    // A pid names a process only on the machine that set it.
    const QByteArray machine = withoutNul(facts.clientMachine);
    return machine.isEmpty() || machine == QSysInfo::machineHostName().toLocal8Bit();
}

QList<xcb_window_t> windowList(xcb_connection_t* c, xcb_window_t root, const char* property)
{
    QList<xcb_window_t> windows;
    const auto value = xcb::getProperty(c, root, atom(c, property), XCB_ATOM_WINDOW, false, 1 << 20);
    if (!value || value->format != 32)
        return windows;
    const qsizetype count = value->value.size() / qsizetype(sizeof(xcb_window_t));
    for (qsizetype i = 0; i < count; ++i) {
        xcb_window_t window = XCB_WINDOW_NONE;
        std::memcpy(&window, value->value.constData() + i * qsizetype(sizeof window), sizeof window);
        windows.append(window);
    }
    return windows;
}

} // namespace

Workspace& Workspace::shared()
{
    static Workspace instance;
    return instance;
}

Workspace::Workspace()
    : m_desktopEntries(std::make_unique<DesktopEntryIndex>())
{
}

Workspace::~Workspace() = default;

std::optional<RunningApplication> Workspace::applicationForWindow(std::uint32_t window)
{
    return describe(window, nullptr);
}

std::optional<RunningApplication> Workspace::describe(std::uint32_t window, bool* ownProcess)
{
    xcb_connection_t* c = xcb::qtConnection();
    if (!c || window == XCB_WINDOW_NONE)
        return std::nullopt;
    auto facts = factsOf(c, window);
    if (!facts)
        return std::nullopt;
    // A dialog may carry no class of its own; its main window does.
    if (facts->wmClass.isEmpty() && facts->transientFor != XCB_WINDOW_NONE) {
        if (auto owner = factsOf(c, facts->transientFor)) {
            facts->wmClass = owner->wmClass;
            if (facts->gtkApplicationId.isEmpty())
                facts->gtkApplicationId = owner->gtkApplicationId;
            if (facts->kdeDesktopFile.isEmpty())
                facts->kdeDesktopFile = owner->kdeDesktopFile;
            if (!facts->pid)
                facts->pid = owner->pid;
        }
    }

    RunningApplication application;
    application.window = window;
    application.processIdentifier = facts->pid ? static_cast<qint64>(*facts->pid) : 0;
    std::tie(application.windowClassInstance, application.windowClassName) = splitWmClass(facts->wmClass);
    if (ownProcess)
        *ownProcess = isThisProcess(*facts);

    std::optional<DesktopEntryIndex::Entry> entry;
    QString entryId;
    const QByteArray gtkId = withoutNul(facts->gtkApplicationId);
    QByteArray kdeFile = withoutNul(facts->kdeDesktopFile);
    if (!gtkId.isEmpty()) {
        entryId = QString::fromUtf8(gtkId);
    } else if (!kdeFile.isEmpty()) {
        QString file = QString::fromUtf8(kdeFile);
        if (file.startsWith(QLatin1Char('/')))
            file = QFileInfo(file).fileName();
        if (file.endsWith(QLatin1String(".desktop")))
            file.chop(int(sizeof(".desktop") - 1));
        entryId = file;
    }
    if (!entryId.isEmpty())
        entry = m_desktopEntries->entryForId(entryId);
    else
        entry = m_desktopEntries->entryForWindowClass(application.windowClassInstance, application.windowClassName);

    if (entry) {
        application.bundleIdentifier = entry->id;
        application.localizedName = entry->name;
    } else {
        // The window named its entry but none is installed: the name still identifies it.
        application.bundleIdentifier = entryId.isEmpty() ? application.windowClassName : entryId;
        application.localizedName = application.windowClassName;
    }
    return application;
}

std::optional<RunningApplication> Workspace::frontmostApplication()
{
    xcb_connection_t* c = xcb::qtConnection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = xcb::rootWindow(c);
    const auto active = xcb::cardinalProperty(c, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;
    bool ownProcess = false;
    auto application = describe(*active, &ownProcess);
    if (!application || ownProcess)
        return std::nullopt;
    return application;
}

std::optional<std::uint32_t> Workspace::activeWindow()
{
    xcb_connection_t* c = xcb::qtConnection();
    if (!c)
        return std::nullopt;
    const auto active = xcb::cardinalProperty(c, xcb::rootWindow(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active || *active == XCB_WINDOW_NONE)
        return std::nullopt;
    return static_cast<std::uint32_t>(*active);
}

std::optional<std::uint32_t> Workspace::activate(const RunningApplication& application)
{
    xcb_connection_t* c = xcb::qtConnection();
    if (!c)
        return std::nullopt;
    const xcb_window_t root = xcb::rootWindow(c);
    // Newest on top comes last in the stacking list; some window managers keep only the other.
    QList<xcb_window_t> clients = windowList(c, root, "_NET_CLIENT_LIST_STACKING");
    if (clients.isEmpty())
        clients = windowList(c, root, "_NET_CLIENT_LIST");

    xcb_window_t target = XCB_WINDOW_NONE;
    if (application.window != XCB_WINDOW_NONE
        && (clients.contains(application.window) || (clients.isEmpty() && factsOf(c, application.window))))
        target = application.window;
    for (auto it = clients.crbegin(); target == XCB_WINDOW_NONE && it != clients.crend(); ++it) {
        const auto facts = factsOf(c, *it);
        if (!facts)
            continue;
        const bool samePid = application.processIdentifier > 0 && facts->pid
            && static_cast<qint64>(*facts->pid) == application.processIdentifier;
        const auto [instance, className] = splitWmClass(facts->wmClass);
        const bool sameClass = !application.windowClassName.isEmpty() && className == application.windowClassName
            && instance == application.windowClassInstance;
        if (samePid && (sameClass || application.windowClassName.isEmpty()))
            target = *it;
    }
    if (target == XCB_WINDOW_NONE)
        return std::nullopt;

    const auto current = xcb::cardinalProperty(c, root, atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target;
    event.type = atom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = kSourceIndicationPager;
    event.data.data32[1] = XCB_CURRENT_TIME;
    event.data.data32[2] = current.value_or(XCB_WINDOW_NONE);
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return target;
}

} // namespace pastrelo
