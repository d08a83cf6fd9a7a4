#include "FontPreferences.h"

#include "SystemLog.h"

#include <QFile>

#include <fontconfig/fontconfig.h>

#include <memory>

namespace pastrelo::FontPreferences {
namespace {

struct ConfigDeleter {
    void operator()(FcConfig* config) const { FcConfigDestroy(config); }
};

} // namespace

bool install()
{
    QFile file(QStringLiteral(":/Pastrelo/fontconfig/colour-emoji.conf"));
    if (!file.open(QIODevice::ReadOnly)) {
        SystemLog::print(QStringLiteral("Font preferences: the program's fontconfig file is missing"));
        return false;
    }
    const QByteArray preference = file.readAll();

    // The system's own files first (FONTCONFIG_FILE included), so that ours comes on top of them.
    std::unique_ptr<FcConfig, ConfigDeleter> config(FcInitLoadConfig());
    if (!config
        || !FcConfigParseAndLoadFromMemory(config.get(), reinterpret_cast<const FcChar8*>(preference.constData()),
                                           FcTrue)
        || !FcConfigBuildFonts(config.get()) || !FcConfigSetCurrent(config.get())) {
        SystemLog::print(QStringLiteral("Font preferences: fontconfig refused the program's preference"));
        return false;
    }
    // The current configuration holds its own reference now.
    return true;
}

QFont textPresentation(QFont font)
{
    QStringList families = font.families();
    if (families.isEmpty())
        families.append(font.family());
    // DejaVu Sans draws every such symbol of our tables in outline.
    families.append(QStringLiteral("DejaVu Sans"));
    font.setFamilies(families);
    return font;
}

} // namespace pastrelo::FontPreferences
