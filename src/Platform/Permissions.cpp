#include "Permissions.h"

#include "XcbSupport.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

namespace pastrelo::Permissions {
bool connectionHasXTest(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_test_id);
    return extension && extension->present;
}

bool isAccessibilityTrusted() { return connectionHasXTest(xcb::qtConnection()); }
bool hasScreenCaptureAccess() { return connectionHasXTest(xcb::qtConnection()); }
bool requestAccessibility() { return isAccessibilityTrusted(); }
bool requestScreenCaptureAccess() { return hasScreenCaptureAccess(); }
bool openAccessibilitySettings() { return false; }
bool openScreenRecordingSettings() { return false; }
bool openPrivacySettings() { return false; }

} // namespace pastrelo::Permissions
