#include "CharacterPickerModel.h"

#include "Models/ClipboardItem.h"
#include "Platform/FontPreferences.h"
#include "Platform/QtPasteboard.h"
#include "Services/PasteService.h"
#include "Services/Scheduler.h"

#include <QDateTime>
#include <QUuid>

namespace pastrelo {
namespace {

// Everything in which the three pickers differ.
struct PickerTraits {
    const CharacterTable& (*table)();
    QString title;
    QString searchPlaceholder;
    QString searchAccessibilityLabel;
    QString pillNoun;
    QString cellNoun;
    QString cellAccessibilityHint;
    QString noResultsSymbol;
    QString noResultsText;
    AdaptiveGridColumns columns;
    qreal rowSpacing;
    bool cellsHaveToolTips;
    bool badgeShowsGlyph;
};

const PickerTraits& traits(CharacterPickerModel::Kind kind)
{
    static const PickerTraits emoji{
        &CharacterTable::emoji,
        QStringLiteral("Emoji"),
        QStringLiteral("Search emoji (e.g. fire, laugh, coffee)..."),
        QStringLiteral("Search emoji"),
        QStringLiteral("emoji"),
        QStringLiteral("emoji"),
        QStringLiteral("Double-tap to copy emoji"),
        QStringLiteral("face.dashed"),
        QStringLiteral("No emojis found"),
        {36, 44, 6},
        6,
        true,
        true,
    };
    static const PickerTraits kaomoji{
        &CharacterTable::kaomoji,
        QStringLiteral("Kaomoji"),
        QStringLiteral("Search kaomoji (e.g. shrug, flip, bear, love)..."),
        QStringLiteral("Search kaomoji"),
        QStringLiteral("kaomoji"),
        QStringLiteral("kaomoji"),
        QStringLiteral("Double-tap to copy kaomoji"),
        QStringLiteral("character.bubble"),
        QStringLiteral("No kaomoji found"),
        {110, 180, 8},
        8,
        false,
        false,
    };
    static const PickerTraits symbols{
        &CharacterTable::symbols,
        QStringLiteral("Symbols"),
        QStringLiteral("Search symbols (e.g. arrow, check, euro, infinity)..."),
        QStringLiteral("Search symbols"),
        QStringLiteral("symbols"),
        QStringLiteral("symbol"),
        QStringLiteral("Double-tap to copy symbol"),
        QStringLiteral("textformat"),
        QStringLiteral("No symbols found"),
        {38, 46, 6},
        6,
        true,
        true,
    };
    switch (kind) {
    case CharacterPickerModel::Kind::Emoji:
        return emoji;
    case CharacterPickerModel::Kind::Kaomoji:
        return kaomoji;
    case CharacterPickerModel::Kind::Symbols:
        break;
    }
    return symbols;
}

} // namespace

CharacterPickerModel::CharacterPickerModel(Kind kind, CharacterPickerServices services, QObject* parent)
    : QObject(parent)
    , m_kind(kind)
    , m_table(traits(kind).table())
    , m_services(services)
    , m_categories(m_table, traits(kind).pillNoun)
    , m_cells(traits(kind).cellNoun, traits(kind).cellsHaveToolTips)
{
    updateCells();
}

CharacterPickerModel::~CharacterPickerModel() = default;

QString CharacterPickerModel::title() const { return traits(m_kind).title; }
QString CharacterPickerModel::searchPlaceholder() const { return traits(m_kind).searchPlaceholder; }
QString CharacterPickerModel::searchAccessibilityLabel() const { return traits(m_kind).searchAccessibilityLabel; }
QString CharacterPickerModel::cellAccessibilityHint() const { return traits(m_kind).cellAccessibilityHint; }
QString CharacterPickerModel::noResultsSymbol() const { return traits(m_kind).noResultsSymbol; }
QString CharacterPickerModel::noResultsText() const { return traits(m_kind).noResultsText; }
const AdaptiveGridColumns& CharacterPickerModel::gridColumns() const { return traits(m_kind).columns; }
qreal CharacterPickerModel::rowSpacing() const { return traits(m_kind).rowSpacing; }

QFont CharacterPickerModel::glyphFont(int pixelSize, int weight) const
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return m_kind == Kind::Emoji ? font : FontPreferences::textPresentation(font);
}

void CharacterPickerModel::setSearchQuery(const QString& query)
{
    if (query == m_searchQuery)
        return;
    m_searchQuery = query;
    updateCells();
    Q_EMIT searchQueryChanged();
}

void CharacterPickerModel::selectCategory(int index)
{
    if (index == selectedCategoryIndex() || index < 0 || index >= m_categories.rowCount())
        return;
    m_categories.setSelectedIndex(index);
    updateCells();
    Q_EMIT selectedCategoryIndexChanged();
}

void CharacterPickerModel::updateCells()
{
    const bool hadResults = hasResults();
    m_cells.setRows(m_table.filter(m_searchQuery, selectedCategoryIndex()));
    if (hasResults() != hadResults)
        Q_EMIT hasResultsChanged();
}

void CharacterPickerModel::hoverEntered(const QString& glyph)
{
    if (glyph == m_hoveredGlyph)
        return;
    m_hoveredGlyph = glyph;
    m_cells.setHoveredGlyph(glyph);
    Q_EMIT hoveredGlyphChanged();
}

void CharacterPickerModel::hoverExited()
{
    hoverEntered({});
}

QString CharacterPickerModel::badgeText() const
{
    if (m_copiedGlyph.isEmpty())
        return {};
    if (!traits(m_kind).badgeShowsGlyph)
        return QStringLiteral("Copied!");
    return QStringLiteral("Copied ") + CharacterTable::displayForm(m_copiedGlyph);
}

void CharacterPickerModel::setCopiedGlyph(const QString& glyph)
{
    if (glyph == m_copiedGlyph)
        return;
    m_copiedGlyph = glyph;
    Q_EMIT copiedGlyphChanged();
}

void CharacterPickerModel::copy(const QString& glyph)
{
    if (glyph.isEmpty())
        return;
    // The glyph stays on the clipboard even when the paste service goes no further. This write
    // and the service's own bracketed one happen in this one turn of the event loop, so the
    // monitor cannot poll in between; the service's did-write covers both changes.
    pasteboard().write({{Pasteboard::kPlainTextType, glyph.toUtf8()}});
    setCopiedGlyph(glyph);

    const QDateTime now = QDateTime::currentDateTimeUtc();
    const ClipboardItem transient(QUuid::createUuid(), ClipboardType::text, now, now, glyph, std::nullopt,
                                  std::nullopt, std::nullopt, std::nullopt, false, false, false, std::nullopt);
    pasteService().paste(transient);

    // A later copy shows its own glyph and ends the badge with its own timer.
    scheduler().after(badgeDuration, this, [this, glyph] {
        if (m_copiedGlyph == glyph)
            setCopiedGlyph({});
    });
}

Pasteboard& CharacterPickerModel::pasteboard() const
{
    return m_services.pasteboard ? *m_services.pasteboard : QtPasteboard::shared();
}

PasteService& CharacterPickerModel::pasteService() const
{
    return m_services.pasteService ? *m_services.pasteService : PasteService::shared();
}

Scheduler& CharacterPickerModel::scheduler() const
{
    return m_services.scheduler ? *m_services.scheduler : Scheduler::system();
}

} // namespace pastrelo
