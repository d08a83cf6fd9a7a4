#include "OnboardingStyle.h"

#include "Core/DesignSystem/SymbolImages.h"

#include <QFontDatabase>
#include <QGuiApplication>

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
    return SymbolImages::iconFontFamily();
}

QString OnboardingStyle::symbol(const QString& name)
{
    return SymbolImages::glyph(name);
}

QStringList OnboardingStyle::symbolNames()
{
    QStringList names;
    for (const SymbolImages::Symbol& symbol : SymbolImages::table())
        names.append(QString::fromLatin1(symbol.name));
    return names;
}

} // namespace pastrelo
