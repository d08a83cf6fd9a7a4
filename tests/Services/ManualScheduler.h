#pragma once

#include "Services/Scheduler.h"

#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace pastrelo::test {

// A virtual clock: delayed calls run only when the test moves time forward, in the order of
// their deadlines (calls with the same deadline in the order they were scheduled).
class ManualScheduler : public Scheduler {
public:
    std::chrono::milliseconds now() const override { return m_now; }

    void after(std::chrono::milliseconds delay, QObject* context, Work work) override
    {
        m_entries.push_back({m_now + delay, m_sequence++, context != nullptr, context, std::move(work)});
    }

    // Runs everything due up to `time` (what those calls schedule included), then stops there.
    void advanceTo(std::chrono::milliseconds time)
    {
        for (;;) {
            auto next = m_entries.end();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                if (it->due <= time
                    && (next == m_entries.end() || it->due < next->due
                        || (it->due == next->due && it->sequence < next->sequence)))
                    next = it;
            }
            if (next == m_entries.end())
                break;
            Entry entry = std::move(*next);
            m_entries.erase(next);
            m_now = entry.due;
            if (!entry.hasContext || entry.context)
                entry.work();
        }
        if (time > m_now)
            m_now = time;
    }
    void advanceBy(std::chrono::milliseconds delta) { advanceTo(m_now + delta); }
    // Runs until nothing is pending; the clock stops at the last deadline that ran.
    void runAll()
    {
        while (!m_entries.empty()) {
            auto earliest = m_entries.front().due;
            for (const Entry& entry : m_entries)
                earliest = std::min(earliest, entry.due);
            advanceTo(earliest);
        }
    }
    std::size_t pending() const { return m_entries.size(); }

    // The same clock for seams that take a plain function (the privacy manager's pause).
    std::function<void(std::chrono::milliseconds, QObject*, std::function<void()>)> function()
    {
        return [this](std::chrono::milliseconds delay, QObject* context, std::function<void()> work) {
            after(delay, context, std::move(work));
        };
    }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::uint64_t sequence;
        bool hasContext;
        QPointer<QObject> context;
        Work work;
    };
    std::chrono::milliseconds m_now{0};
    std::uint64_t m_sequence = 0;
    std::vector<Entry> m_entries;
};

} // namespace pastrelo::test
