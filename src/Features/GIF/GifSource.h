#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace pastrelo {

// Where the GIF views get the bytes behind a link: the shared GIF loader, unless a test puts
// another source in its place.
class GifSource {
public:
    using Completion = std::function<void(const std::optional<QByteArray>&)>;

    virtual ~GifSource() = default;
    // Bytes cached in memory or on disk; none without asking the network.
    virtual std::optional<QByteArray> cachedData(const QString& link) = 0;
    // Completes exactly once, with the bytes or none.
    virtual void loadGif(const QString& link, Completion completion) = 0;

    static GifSource& shared();
    // Tests: another source for every view from now on; null gives the loader back.
    static void setSharedForTesting(GifSource* source);
};

} // namespace pastrelo
