#pragma once

#include "AppSettingsEnums.h"

#include <QByteArray>
#include <QJsonObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace pastrelo {

// A global shortcut as stored: the virtual key code, a Carbon-style modifier mask and the text
// recorded for it in glyphs (kept so settings files stay exchangeable; never shown here).
struct AppShortcut {
    static constexpr std::uint32_t commandMask = 0x0100;
    static constexpr std::uint32_t shiftMask = 0x0200;
    static constexpr std::uint32_t optionMask = 0x0800;
    static constexpr std::uint32_t controlMask = 0x1000;

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    QString displayString;

    // What the user sees, from the key code and mask: "Ctrl+Alt+V".
    QString text() const;
    // The same as separate keys: "Ctrl", "Alt", "V".
    QStringList keyNames() const;

    bool operator==(const AppShortcut&) const = default;
};

// The user's settings: one plain value. Readers load a fresh copy at the moment of use
// (SettingsRepository); writers change a copy and save the whole record.
struct AppSettings {
    bool launchAtLogin = true;
    bool enableHistory = true;
    bool showInMenuBar = true;
    std::int64_t historyLimit = 500; // 0 or less: no limit
    bool saveText = true;
    bool saveImages = true;
    bool saveFiles = true;
    FileStorageMode fileStorageMode = FileStorageMode::referenceOnly;
    bool deduplicateContent = true; // kept and written back; nothing reads it
    AppTheme theme = AppTheme::system;
    InterfaceStyle interfaceStyle = InterfaceStyle::comfortable;
    WindowShape windowShape = WindowShape::tall;
    double windowScale = 1.0;
    QStringList excludedBundleIdentifiers;
    bool sensitiveContentDetection = true;
    SensitiveContentAction sensitiveContentAction = SensitiveContentAction::hide;
    bool requireAuthForSensitiveContent = true;
    bool assistiveAutoInsert = true; // but false when a stored record lacks the key
    AutoDeleteHistory autoDeleteHistory = AutoDeleteHistory::sevenDays;
    AppShortcut quickClipboardShortcut{9, AppShortcut::optionMask | AppShortcut::commandMask,
                                       QStringLiteral("⌥⌘V")};
    AppShortcut screenCaptureShortcut{8, AppShortcut::optionMask | AppShortcut::commandMask,
                                      QStringLiteral("⌥⌘C")};
    AppShortcut screenCaptureImageOnlyShortcut{
        8, AppShortcut::controlMask | AppShortcut::optionMask | AppShortcut::commandMask, QStringLiteral("⌃⌥⌘C")};

    // The panel size for these settings.
    QSize effectiveWindowSize() const { return dimensions(windowShape, windowScale); }

    // The stored form: a JSON object with all 22 keys. None when the record cannot be written
    // (a window scale that is not a finite number).
    std::optional<QJsonObject> toJsonObject() const;
    std::optional<QByteArray> encode() const;

    // Reads the stored form. Absent or null keys take their fallback values; a value of the wrong
    // type or an unknown case fails the whole record (none).
    static std::optional<AppSettings> fromJsonObject(const QJsonObject& object);
    static std::optional<AppSettings> decode(const QByteArray& json);

    bool operator==(const AppSettings&) const = default;
};

} // namespace pastrelo
