#include "Permissions.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace pastrelo::Permissions {
namespace {

xcb_connection_t* applicationConnection()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

bool connectionHasXTest(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
    return extension && extension->present;
}

bool isAccessibilityTrusted() { return connectionHasXTest(applicationConnection()); }
bool hasScreenCaptureAccess() { return connectionHasXTest(applicationConnection()); }
bool requestAccessibility() { return isAccessibilityTrusted(); }
bool requestScreenCaptureAccess() { return hasScreenCaptureAccess(); }
bool openAccessibilitySettings() { return false; }
bool openScreenRecordingSettings() { return false; }
bool openPrivacySettings() { return false; }

} // namespace pastrelo::Permissions
