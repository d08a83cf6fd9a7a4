#include "GifSource.h"

#include "Services/GifLoader.h"

namespace pastrelo {
namespace {

class LoaderSource final : public GifSource {
public:
    std::optional<QByteArray> cachedData(const QString& link) override { return GifLoader::shared().cachedData(link); }
    void loadGif(const QString& link, Completion completion) override
    {
        GifLoader::shared().loadGif(link, std::move(completion));
    }
};

GifSource* g_testSource = nullptr;

} // namespace

GifSource& GifSource::shared()
{
    static LoaderSource loader;
    return g_testSource ? *g_testSource : loader;
}

void GifSource::setSharedForTesting(GifSource* source)
{
    g_testSource = source;
}

} // namespace pastrelo
