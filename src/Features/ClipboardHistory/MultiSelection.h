#pragma once

#include <QFlags>
#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>

namespace pastrelo {

// The multi-selection of a list of items: the selected ids, the anchor a Shift range starts
// from, the base set a range is added to, and selection mode. The history, favourites and
// images tabs apply the same rules to their own lists. Each operation changes the state in
// one step and tells which published parts changed, so the owner can notify its views.
// The selection holds ids only: ids of items that have left the list stay selected, and
// counted, until the selection is cleared.
class MultiSelection {
public:
    enum class Part : unsigned {
        selectedIds = 1u << 0,
        anchor = 1u << 1,
        selectionMode = 1u << 2,
    };
    Q_DECLARE_FLAGS(Changes, Part)

    // The list the user sees, in its order. Positions only need to grow along the list:
    // an index, or any increasing key.
    class Order {
    public:
        virtual ~Order() = default;
        virtual qsizetype count() const = 0;
        // None when the id is not listed.
        virtual std::optional<qsizetype> positionOf(const QUuid& id) const = 0;
        // The listed ids from one position to another, both included, in list order.
        virtual QList<QUuid> idsBetween(qsizetype from, qsizetype to) const = 0;
        // Every listed id, in order.
        virtual QList<QUuid> ids() const = 0;
    };

    // A plain list of ids as the order (positions are indices).
    class IdList final : public Order {
    public:
        explicit IdList(QList<QUuid> ids)
            : m_ids(std::move(ids))
        {
        }
        qsizetype count() const override { return m_ids.size(); }
        std::optional<qsizetype> positionOf(const QUuid& id) const override;
        QList<QUuid> idsBetween(qsizetype from, qsizetype to) const override;
        QList<QUuid> ids() const override { return m_ids; }

    private:
        QList<QUuid> m_ids;
    };

    const QSet<QUuid>& selectedIds() const noexcept { return m_selected; }
    const QSet<QUuid>& baseIds() const noexcept { return m_base; }
    const std::optional<QUuid>& anchor() const noexcept { return m_anchor; }
    bool isSelectionMode() const noexcept { return m_selectionMode; }
    qsizetype count() const noexcept { return m_selected.size(); }
    bool contains(const QUuid& id) const { return m_selected.contains(id); }
    // Only the numbers are compared, never the members.
    bool allSelected(const Order& list) const { return m_selected.size() == list.count(); }

    // Adds or removes one id and makes it the anchor, with the selection as it now is as the
    // base. A non-empty selection turns selection mode on; emptying it never turns it off.
    Changes toggle(const QUuid& id);
    // Selects from the anchor to the target in list order, added to the base set. Without an
    // anchor the target becomes it; when either is not listed the target is toggled instead.
    // The anchor and base stay, so a further range replaces this one.
    Changes selectRange(const QUuid& target, const Order& list);
    // Selects every listed id, or nothing when as many ids as listed are already selected.
    // Selection mode is left as it is.
    Changes selectAll(const Order& list);
    // Nothing selected, no anchor, selection mode off.
    Changes clear();
    Changes setSelectionMode(bool on);
    // Forgets the anchor and the base set (a paste from a row); the selection stays.
    Changes dropAnchor();
    // Sets the anchor and the base set directly (a tab's single highlight).
    Changes setAnchor(const QUuid& id, QSet<QUuid> base);

private:
    Changes setSelected(QSet<QUuid> ids);
    Changes setAnchorId(std::optional<QUuid> id);

    QSet<QUuid> m_selected;
    QSet<QUuid> m_base;
    std::optional<QUuid> m_anchor;
    bool m_selectionMode = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(MultiSelection::Changes)

} // namespace pastrelo
