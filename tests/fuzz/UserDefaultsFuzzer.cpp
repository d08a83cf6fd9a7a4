// The user-defaults file as it may be found on disk: read it, ask every key for every type,
// write it back and read that again; the values must survive unchanged. A file that does not
// parse must be kept aside byte for byte, and what was read from it must read back the same.
#include "FuzzSupport.h"

#include "Platform/UserDefaults.h"
#include "Platform/UserNotice.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace pastrelo;

namespace {

struct Values {
    std::optional<QString> string;
    std::optional<double> number;
    std::optional<bool> boolean;
    std::optional<QByteArray> data;
    bool operator==(const Values& other) const
    {
        // NaN cannot be stored in JSON, so plain comparison is enough.
        return string == other.string && number == other.number && boolean == other.boolean && data == other.data;
    }
};

Values valuesOf(const UserDefaults& defaults, const QString& key)
{
    return {defaults.string(key), defaults.number(key), defaults.boolean(key), defaults.data(key)};
}

const QString& folder()
{
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/pastrelo-fuzz-defaults-XXXXXX"));
    static const QString path = dir.path();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = folder() + QStringLiteral("/defaults.json");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    // Notices would pile up waiting for a shell that never comes.
    static const bool quiet = [] {
        UserNotice::setPresenter([](const UserNotice::Notice&) {});
        return true;
    }();
    (void)quiet;
    const QByteArray input = fuzz::bytes(data, size);
    UserDefaults defaults(path);
    const QStringList aside = QDir(folder()).entryList({QStringLiteral("defaults.json.corrupt-*")}, QDir::Files);
    if (!aside.isEmpty()) {
        FUZZ_CHECK(aside.size() == 1);
        QFile copy(folder() + QLatin1Char('/') + aside.first());
        FUZZ_CHECK(copy.open(QIODevice::ReadOnly) && copy.readAll() == input);
        copy.remove();
        QFile rewritten(path);
        FUZZ_CHECK(rewritten.open(QIODevice::ReadOnly));
        FUZZ_CHECK(QJsonDocument::fromJson(rewritten.readAll()).isObject());
    }
    const QJsonObject object = QJsonDocument::fromJson(input).object();
    const QStringList keys = object.keys();
    if (keys.isEmpty())
        return 0;

    // A write of one more key keeps every other value as it was read.
    const QString marker = QStringLiteral("fuzz.marker");
    std::vector<Values> before;
    for (const QString& key : keys)
        before.push_back(valuesOf(defaults, key));
    if (!defaults.setBoolean(marker, true))
        return 0;
    UserDefaults reread(path);
    FUZZ_CHECK(reread.boolean(marker) == std::optional<bool>(true));
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (keys[i] != marker)
            FUZZ_CHECK(valuesOf(reread, keys[i]) == before[static_cast<size_t>(i)]);
    }
    return 0;
}
