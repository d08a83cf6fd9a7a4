#include "OnboardingStyle.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>

#include <initializer_list>

namespace pastrelo {
namespace {

QString firstInstalled(std::initializer_list<const char*> families, QFontDatabase::SystemFont fallback)
{
    const QStringList installed = QFontDatabase::families();
    for (const char* family : families) {
        const QString name = QString::fromLatin1(family);
        if (installed.contains(name))
            return name;
    }
    return QFontDatabase::systemFont(fallback).family();
}

// Symbol names of the slides and their glyphs in the Material Icons font.
const QHash<QString, char16_t>& symbols()
{
    static const QHash<QString, char16_t> table = {
        {QStringLiteral("arrow.right"), 0xe5c8},        // arrow_forward
        {QStringLiteral("arrow.down"), 0xe5db},         // arrow_downward
        {QStringLiteral("checkmark"), 0xe5ca},          // check
        {QStringLiteral("xmark.circle.fill"), 0xe5c9},  // cancel
        {QStringLiteral("sparkles"), 0xe65f},           // auto_awesome
        {QStringLiteral("keyboard"), 0xe312},           // keyboard
        {QStringLiteral("camera.viewfinder"), 0xe3b5},  // center_focus_weak
        {QStringLiteral("photo"), 0xe3f4},              // image
        {QStringLiteral("photo.fill"), 0xe410},         // photo
        {QStringLiteral("link"), 0xe157},               // link
        {QStringLiteral("doc.text"), 0xe873},           // description
        {QStringLiteral("doc.fill"), 0xe24d},           // insert_drive_file
        {QStringLiteral("doc.on.clipboard"), 0xe14f},   // content_paste
        {QStringLiteral("text.viewfinder"), 0xe5fa},    // document_scanner
        {QStringLiteral("camera.on.rectangle"), 0xec08}, // screenshot_monitor
    };
    return table;
}

} // namespace

OnboardingStyle::OnboardingStyle(QObject* parent)
    : QObject(parent)
{
}

QString OnboardingStyle::monospacedFamily()
{
    static const QString family = firstInstalled({"DejaVu Sans Mono", "Noto Sans Mono", "Liberation Mono"},
                                                 QFontDatabase::FixedFont);
    return family;
}

QString OnboardingStyle::serifFamily()
{
    static const QString family = firstInstalled({"Noto Serif", "DejaVu Serif", "Liberation Serif"},
                                                 QFontDatabase::GeneralFont);
    return family;
}

QString OnboardingStyle::defaultFamily()
{
    static const QString family = firstInstalled({"Noto Sans", "DejaVu Sans"}, QFontDatabase::GeneralFont);
    return family;
}

QString OnboardingStyle::symbolFamily()
{
    return QStringLiteral("Material Icons");
}

QString OnboardingStyle::symbol(const QString& name)
{
    const auto it = symbols().constFind(name);
    return it == symbols().cend() ? QString() : QString(QChar(*it));
}

QStringList OnboardingStyle::symbolNames()
{
    return symbols().keys();
}

} // namespace pastrelo
