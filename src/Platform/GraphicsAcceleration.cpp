#include "GraphicsAcceleration.h"

#include "XcbSupport.h"

#include <QDir>
#include <QFile>

#include <xcb/xcb.h>

#include <cstring>
#include <unistd.h>

namespace pastrelo::GraphicsAcceleration {
namespace {

bool environmentFlag(const char* name)
{
    const QByteArray value = qgetenv(name);
    return !value.isEmpty() && value != "0" && value.toLower() != "false";
}

} // namespace

bool prefersSoftwareRenderer(const DisplayFacts& facts)
{
    if (facts.backendChosenByUser || !facts.onX11)
        return false;
    if (facts.softwareRequested)
        return true;
    if (facts.vendorGlx)
        return false;
    // Mesa draws on a card only through DRI and a render node it may use.
    return !(facts.directRendering && facts.renderNode);
}

QStringList usableRenderNodes(const QString& folder)
{
    QStringList usable;
    const QStringList nodes = QDir(folder).entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files);
    for (const QString& node : nodes) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + node);
        if (::access(path.constData(), R_OK | W_OK) == 0)
            usable.append(node);
    }
    return usable;
}

DisplayFacts readDisplayFacts()
{
    DisplayFacts facts;
    facts.backendChosenByUser = !qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND")
        || !qEnvironmentVariableIsEmpty("QSG_RHI_BACKEND");
    facts.softwareRequested = environmentFlag("LIBGL_ALWAYS_SOFTWARE");
    xcb_connection_t* connection = xcb::qtConnection();
    facts.onX11 = connection != nullptr;
    if (!connection)
        return facts;
    // Asked together: one round trip to the server.
    const char* const names[] = {"DRI3", "DRI2", "NV-GLX"};
    xcb_query_extension_cookie_t cookies[3];
    for (int i = 0; i < 3; ++i)
        cookies[i] = xcb_query_extension(connection, static_cast<uint16_t>(std::strlen(names[i])), names[i]);
    bool present[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        const xcb::Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(connection, cookies[i], nullptr));
        present[i] = reply && reply->present;
    }
    facts.directRendering = present[0] || present[1];
    facts.vendorGlx = present[2];
    facts.renderNode = !usableRenderNodes().isEmpty();
    return facts;
}

} // namespace pastrelo::GraphicsAcceleration
