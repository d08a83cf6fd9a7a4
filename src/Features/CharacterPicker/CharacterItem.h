#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace pastrelo {

// The members of a character table's category enumeration (allCases, rawValue, id, icon,
// fromRawValue); each generated table specialises it for its own enumeration.
template <typename Category>
struct CharacterCategory;

// One row of a character table: the glyph (one text, however many code points), its display
// name and its lower-case search keywords. The id is drawn when the row is made, so it differs
// from launch to launch and means nothing outside this process. Rows of different tables are
// different types (the tag), so an emoji row never compares with a symbol row.
template <typename Category>
class CharacterItem {
public:
    CharacterItem(QString glyph, QString name, QStringList keywords)
        : m_id(QUuid::createUuid())
        , m_glyph(std::move(glyph))
        , m_name(std::move(name))
        , m_keywords(std::move(keywords))
    {
    }

    const QUuid& id() const { return m_id; }
    const QString& glyph() const { return m_glyph; }
    const QString& name() const { return m_name; }
    const QStringList& keywords() const { return m_keywords; }

    bool operator==(const CharacterItem&) const = default;

private:
    QUuid m_id;
    QString m_glyph;
    QString m_name;
    QStringList m_keywords;
};

// The four fields in order, the keyword list as its length and then each keyword.
template <typename Category>
std::size_t qHash(const CharacterItem<Category>& item, std::size_t seed = 0) noexcept
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, item.id());
    seed = combine(seed, item.glyph());
    seed = combine(seed, item.name());
    seed = combine(seed, item.keywords().size());
    for (const QString& keyword : item.keywords())
        seed = combine(seed, keyword);
    return seed;
}

} // namespace pastrelo
