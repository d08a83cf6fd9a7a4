#include "SymbolImages.h"

#include "Platform/SystemLog.h"

#include <QFontDatabase>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstring>

namespace pastrelo::SymbolImages {
namespace {

// Keep sorted by name: look-ups are a binary search.
constexpr std::array kSymbols{
    Symbol{"arrow.down", 0xe5db, "arrow_downward"},
    Symbol{"arrow.right", 0xe5c8, "arrow_forward"},
    Symbol{"arrow.right.doc.on.clipboard", 0xea8e, "content_paste_go"},
    Symbol{"camera.on.rectangle", 0xe412, "photo_camera"},
    Symbol{"camera.viewfinder", 0xe3b4, "center_focus_strong"},
    Symbol{"character.bubble", 0xe0d8, "textsms"},
    Symbol{"checklist", 0xe6b1, "checklist"},
    Symbol{"checklist.checked", 0xf0c5, "fact_check"},
    Symbol{"checkmark", 0xe5ca, "check"},
    Symbol{"checkmark.circle", 0xe92d, "check_circle_outline"},
    Symbol{"checkmark.circle.fill", 0xe86c, "check_circle"},
    Symbol{"circle", 0xe836, "radio_button_unchecked"},
    Symbol{"cloud.rain", 0xebdb, "thunderstorm"},
    Symbol{"doc.fill", 0xe24d, "insert_drive_file"},
    Symbol{"doc.on.clipboard", 0xe14f, "content_paste"},
    Symbol{"doc.on.clipboard.fill", 0xe14f, "content_paste"},
    Symbol{"doc.on.doc", 0xe14d, "content_copy"},
    Symbol{"doc.text", 0xe873, "description"},
    Symbol{"dollarsign.circle", 0xe263, "monetization_on"},
    Symbol{"ellipsis", 0xe5d3, "more_horiz"},
    Symbol{"exclamationmark.triangle", 0xf083, "warning_amber"},
    Symbol{"eye", 0xe8f4, "visibility"},
    Symbol{"eye.slash", 0xe8f5, "visibility_off"},
    Symbol{"face.dashed", 0xe812, "sentiment_neutral"},
    Symbol{"face.smiling", 0xe7f2, "mood"},
    Symbol{"figure.roll", 0xe914, "accessible"},
    Symbol{"film", 0xe54d, "local_movies"},
    Symbol{"flame.fill", 0xef55, "local_fire_department"},
    Symbol{"fork.knife", 0xe56c, "restaurant"},
    Symbol{"gearshape.fill", 0xe8b8, "settings"},
    Symbol{"hand.thumbsup", 0xe9f3, "thumb_up_off_alt"},
    Symbol{"heart.fill", 0xe87d, "favorite"},
    Symbol{"info.circle.fill", 0xe88e, "info"},
    Symbol{"keyboard", 0xe312, "keyboard"},
    Symbol{"keyboard.fill", 0xe312, "keyboard"},
    Symbol{"laptopcomputer", 0xe31e, "laptop"},
    Symbol{"leaf", 0xea35, "eco"},
    Symbol{"link", 0xe157, "link"},
    Symbol{"lock.fill", 0xe897, "lock"},
    Symbol{"lock.shield.fill", 0xe32a, "security"},
    Symbol{"magnifyingglass", 0xe8b6, "search"},
    Symbol{"minus", 0xe15b, "remove"},
    Symbol{"paintpalette.fill", 0xe40a, "palette"},
    Symbol{"paragraphsign", 0xe247, "format_textdirection_l_to_r"},
    Symbol{"pawprint.fill", 0xe91d, "pets"},
    Symbol{"photo", 0xe410, "photo"},
    Symbol{"photo.fill", 0xe3f4, "image"},
    Symbol{"photo.on.rectangle.angled", 0xe413, "photo_library"},
    Symbol{"pin", 0xf10d, "push_pin"},
    Symbol{"pin.fill", 0xf10d, "push_pin"},
    Symbol{"pin.slash", 0xf10d, "push_pin"},
    Symbol{"play.rectangle.on.rectangle", 0xe04a, "video_library"},
    Symbol{"play.square", 0xe41b, "slideshow"},
    Symbol{"plus", 0xe145, "add"},
    Symbol{"plus.forwardslash.minus", 0xe3ca, "exposure"},
    Symbol{"questionmark.circle", 0xe8fd, "help_outline"},
    Symbol{"slider.horizontal.3", 0xe429, "tune"},
    Symbol{"sparkles", 0xe65f, "auto_awesome"},
    Symbol{"star", 0xe83a, "star_border"},
    Symbol{"star.fill", 0xe838, "star"},
    Symbol{"star.slash", 0xf06f, "star_outline"},
    Symbol{"text.viewfinder", 0xe5fa, "document_scanner"},
    Symbol{"textformat", 0xe262, "text_fields"},
    Symbol{"textformat.characters", 0xeb94, "abc"},
    Symbol{"trash", 0xe92e, "delete_outline"},
    Symbol{"xmark", 0xe5cd, "close"},
    Symbol{"xmark.circle.fill", 0xe5c9, "cancel"},
};

constexpr bool sortedByName()
{
    for (std::size_t i = 1; i < kSymbols.size(); ++i) {
        const char* a = kSymbols[i - 1].name;
        const char* b = kSymbols[i].name;
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        if (static_cast<unsigned char>(*a) >= static_cast<unsigned char>(*b))
            return false;
    }
    return true;
}
static_assert(sortedByName(), "the symbol table must stay sorted by name");

} // namespace

std::span<const Symbol> table()
{
    return kSymbols;
}

std::optional<char16_t> codePoint(QStringView name)
{
    const QByteArray key = name.toUtf8();
    const auto found = std::lower_bound(kSymbols.begin(), kSymbols.end(), key, [](const Symbol& symbol, const QByteArray& k) {
        return std::strcmp(symbol.name, k.constData()) < 0;
    });
    if (found == kSymbols.end() || key != found->name)
        return std::nullopt;
    return found->codePoint;
}

QString glyph(QStringView name)
{
    const std::optional<char16_t> point = codePoint(name);
    return point ? QString(QChar(*point)) : QString();
}

QString iconFontFamily()
{
    static const QString family = [] {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(fontPath));
        const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        if (families.isEmpty()) {
            SystemLog::print(QStringLiteral("Icon font not found: ") + QString::fromLatin1(fontPath));
            return QStringLiteral("Material Icons"); // installed system-wide, perhaps elsewhere
        }
        return families.constFirst();
    }();
    return family;
}

} // namespace pastrelo::SymbolImages
