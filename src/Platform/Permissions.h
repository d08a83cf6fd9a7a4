#pragma once

struct xcb_connection_t;

namespace pastrelo::Permissions {

// Posting synthetic keystrokes and reading other windows' pixels need no grant on X11: both
// work on an X display whose server offers the XTEST extension (the paste keystroke goes
// through it). Without X (Wayland, offscreen) or without XTEST (`Xvfb -tst`) both are refused.
// There is no system prompt and no settings pane that could change the answer.

bool isAccessibilityTrusted();
bool hasScreenCaptureAccess();

// Requests ask nothing: they return the same answer as the checks.
bool requestAccessibility();
bool requestScreenCaptureAccess();

// There are no settings panes for these permissions here: all return false.
bool openAccessibilitySettings();
bool openScreenRecordingSettings();
bool openPrivacySettings();

// The test behind the checks, on any connection (false for none or a broken one).
bool connectionHasXTest(xcb_connection_t* connection);

} // namespace pastrelo::Permissions
