#include "SearchService.h"

#include "SearchForm.h"

#include <QMutex>
#include <QThreadPool>
#include <QWaitCondition>

#include <algorithm>
#include <atomic>
#include <memory>

namespace pastrelo::SearchService {
namespace {

bool fieldHas(const SearchForm::Phrase& phrase, const std::optional<QString>& field)
{
    return field && phrase.isIn(SearchForm::make(*field));
}

bool itemHas(const SearchForm::Phrase& phrase, const ClipboardItem& item)
{
    // First the text, then the source application, then the path; the first hit decides.
    return fieldHas(phrase, item.text) || fieldHas(phrase, item.sourceAppName) || fieldHas(phrase, item.filePath);
}

std::vector<std::size_t> find(std::span<const ClipboardItem> items, const SearchForm::Phrase& phrase)
{
    constexpr std::size_t grain = 1024;
    const std::size_t stretches = (items.size() + grain - 1) / grain;
    std::vector<std::vector<std::size_t>> found(stretches);
    forEachStretch(items.size(), grain, stretches > 1 ? scanHelpers() : 0, [&](std::size_t begin, std::size_t end) {
        std::vector<std::size_t>& hits = found[begin / grain];
        for (std::size_t i = begin; i < end; ++i) {
            if (itemHas(phrase, items[i]))
                hits.push_back(i);
        }
    });
    std::vector<std::size_t> indices;
    for (const std::vector<std::size_t>& hits : found)
        indices.insert(indices.end(), hits.begin(), hits.end());
    return indices;
}

template <typename List>
List collect(const List& items, const std::vector<std::size_t>& indices)
{
    List result;
    result.reserve(static_cast<decltype(result.size())>(indices.size()));
    for (std::size_t index : indices)
        result.push_back(items[static_cast<decltype(result.size())>(index)]);
    return result;
}

} // namespace

void forEachStretch(std::size_t count, std::size_t grain, int helpers,
                    const std::function<void(std::size_t, std::size_t)>& work)
{
    struct Shared {
        std::atomic<std::size_t> next{0};
        std::size_t count = 0;
        std::size_t grain = 1;
        QMutex lock;
        QWaitCondition idle;
        int running = 0;
        const std::function<void(std::size_t, std::size_t)>* work = nullptr;
        void take()
        {
            for (;;) {
                const std::size_t begin = next.fetch_add(grain);
                if (begin >= count)
                    return;
                (*work)(begin, std::min(count, begin + grain));
            }
        }
    };
    auto shared = std::make_shared<Shared>();
    shared->count = count;
    shared->grain = std::max<std::size_t>(grain, 1);
    shared->work = &work;
    for (int h = 0; h < helpers; ++h) {
        QThreadPool::globalInstance()->start([shared] {
            {
                QMutexLocker locker(&shared->lock);
                if (shared->next.load() >= shared->count)
                    return; // late: the work is done or taken, and `work` may be gone
                ++shared->running;
            }
            shared->take();
            QMutexLocker locker(&shared->lock);
            if (--shared->running == 0)
                shared->idle.wakeAll();
        });
    }
    shared->take();
    // Every stretch is taken now: a helper that starts from here on leaves at once.
    QMutexLocker locker(&shared->lock);
    while (shared->running > 0)
        shared->idle.wait(&shared->lock);
}

int scanHelpers()
{
    return std::clamp(QThreadPool::globalInstance()->maxThreadCount() - 1, 0, 5);
}

bool matches(const ClipboardItem& item, const QString& query)
{
    const SearchForm::Phrase phrase(query);
    return phrase.isEmpty() || itemHas(phrase, item);
}

std::vector<std::size_t> matchingIndices(std::span<const ClipboardItem> items, const QString& query)
{
    const SearchForm::Phrase phrase(query);
    if (!phrase.isEmpty())
        return find(items, phrase);
    std::vector<std::size_t> all(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        all[i] = i;
    return all;
}

std::vector<ClipboardItem> search(const std::vector<ClipboardItem>& items, const QString& query)
{
    const SearchForm::Phrase phrase(query);
    if (phrase.isEmpty())
        return items;
    return collect(items, find(items, phrase));
}

QList<ClipboardItem> search(const QList<ClipboardItem>& items, const QString& query)
{
    const SearchForm::Phrase phrase(query);
    if (phrase.isEmpty())
        return items;
    return collect(items, find(std::span<const ClipboardItem>(items.constData(), items.size()), phrase));
}

} // namespace pastrelo::SearchService
