#pragma once

#include <QUuid>

#include <chrono>
#include <optional>

namespace pastrelo {

// The one card of a list whose action row is open, and the guard that keeps the click that
// closed a row from opening it again through the same card: for strictly less than
// reopenGuard after a close, that card's toggle does nothing. Only a recorded close counts;
// the toggle, Escape or a view leaving set the row directly.
class OpenActionRow {
public:
    static constexpr std::chrono::milliseconds reopenGuard{250};

    const std::optional<QUuid>& id() const { return m_id; }
    const std::optional<QUuid>& lastClosedId() const { return m_lastClosedId; }

    // A click closed this card's row less than reopenGuard ago: its toggle does nothing.
    bool isHeldBack(const QUuid& id, std::chrono::milliseconds now) const
    {
        return m_lastClosedId == id && m_closedAt && now - *m_closedAt < reopenGuard;
    }
    // The row open after a toggle of card `id`: none when it was that card's.
    std::optional<QUuid> toggled(const QUuid& id) const
    {
        return m_id == id ? std::nullopt : std::optional<QUuid>(id);
    }
    // Sets the open row; false when it already was that.
    bool set(std::optional<QUuid> id)
    {
        if (id == m_id)
            return false;
        m_id = id;
        return true;
    }
    // A click is closing the open row at `now` (the caller then sets none); false when no row
    // is open.
    bool recordClose(std::chrono::milliseconds now)
    {
        if (!m_id)
            return false;
        m_lastClosedId = m_id;
        m_closedAt = now;
        return true;
    }

private:
    std::optional<QUuid> m_id;
    std::optional<QUuid> m_lastClosedId;
    std::optional<std::chrono::milliseconds> m_closedAt; // none: the distant past
};

} // namespace pastrelo
