#pragma once

#include "Models/AppSettings.h"
#include "PermissionAlert.h"
#include "Platform/Workspace.h"

#include <QString>

#include <functional>
#include <optional>

namespace pastrelo {

class KeyboardEvents;
class Pasteboard;
class PrivacyManager;
class Scheduler;

// Everything the paste service reaches outside itself, so that tests can put fakes at each
// seam. system() wires the program's own pieces; a hook left empty does nothing (and answers
// "no" or "none").
struct PasteEnvironment {
    Pasteboard* pasteboard = nullptr;
    KeyboardEvents* keyboard = nullptr;
    Workspace* workspace = nullptr;
    PrivacyManager* privacy = nullptr;
    Scheduler* scheduler = nullptr;

    std::function<AppSettings()> loadSettings;
    // Whether this process may post synthetic keystrokes, asked at the moment of use.
    std::function<bool()> isTrusted;
    // Text test of the capture pipeline: detection on, and a password-manager source or a
    // detector match.
    std::function<bool(const QString& text, const std::optional<QString>& sourceBundleId)> containsSensitiveContent;
    // Hides the panel (refused by the panel while an authentication prompt runs).
    std::function<void()> closeMainWindow;
    // The application that was frontmost before the panel opened.
    std::function<std::optional<RunningApplication>()> previousApp;
    // Whether an application is this program itself.
    std::function<bool(const RunningApplication&)> isThisApplication;
    // Gives the focus away when there is no application to give it back to.
    std::function<void()> hideApplication;
    // Runs a modal alert until it is closed.
    std::function<void(const PermissionAlert&)> runAlert;

    static PasteEnvironment system();
};

} // namespace pastrelo
