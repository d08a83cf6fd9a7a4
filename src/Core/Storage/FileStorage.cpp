#include "FileStorage.h"

#include "PictureContent.h"

#include "Platform/Paths.h"

#include <QBuffer>
#include <QCache>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace pastrelo::FileStorage {
namespace {

constexpr qsizetype kCacheCostLimit = 150 * 1024 * 1024;
constexpr qsizetype kMinimumLoadCost = 1024;
constexpr int kMaxCopyDepth = 256;
constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

struct State {
    QMutex mutex;
    QString imagesDirectory;
    QString filesDirectory;
    QCache<QString, QImage> cache{kCacheCostLimit};
    QHash<QString, QByteArray> held; // files not written yet, by path
    QSet<QString> copiesInFlight;    // names in the files folder, see isCopyInFlight()
};

State& state()
{
    static State instance;
    return instance;
}

// Closes a file descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1)
        : m_fd(fd)
    {
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

struct DirClose {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

bool existsNoFollow(const QString& path)
{
    struct stat info = {};
    return ::lstat(encoded(path).constData(), &info) == 0;
}

// Makes the folder private, creating it if needed. Only a real folder counts: a symbolic link
// in its place is refused rather than followed.
bool makePrivateFolder(const QString& path)
{
    const QByteArray name = encoded(path);
    if (::mkdir(name.constData(), kFolderMode) != 0 && errno != EEXIST)
        return false;
    struct stat info = {};
    if (::lstat(name.constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR; // what a held file's write reports
        return false;
    }
    return (info.st_mode & 07777) == kFolderMode || ::chmod(name.constData(), kFolderMode) == 0;
}

// <base>/Pastrelo/Media/<leaf>, every level of ours made private; the base itself must exist or be
// creatable in the usual way.
QString resolveFolder(const QString& leaf)
{
    const QString base = Paths::dataHome();
    if (!Paths::makeFolders(base))
        return QString();
    const QString product = base + QStringLiteral("/Pastrelo");
    const QString media = product + QStringLiteral("/Media");
    const QString current = media + QLatin1Char('/') + leaf;
    const QString earlier = base + QStringLiteral("/Jotwheel/Media/") + leaf;

    // Adopt the earlier product's folder by moving it, unless a current one is already there.
    if (!existsNoFollow(current) && existsNoFollow(earlier)) {
        if (makePrivateFolder(product) && makePrivateFolder(media))
            ::rename(encoded(earlier).constData(), encoded(current).constData());
    }
    if (!makePrivateFolder(product) || !makePrivateFolder(media) || !makePrivateFolder(current))
        return QString();
    return current;
}

QString folder(QString State::*member, const QString& leaf)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    QString& resolved = s.*member;
    // Kept once made; a failure is tried again at the next use.
    if (resolved.isEmpty())
        resolved = resolveFolder(leaf);
    return resolved;
}

QString newName()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool writeAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

// Creates a new file (never an existing one, never through a link) with mode 0600. 0, or the
// error number of what failed (nothing is left behind then).
int writeNewPrivateFile(const QString& path, const QByteArray& bytes)
{
    const QByteArray name = encoded(path);
    Fd fd(::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (!fd.valid())
        return errno;
    int error = 0;
    if (::fchmod(fd.get(), kFileMode) != 0 || !writeAll(fd.get(), bytes.constData(), bytes.size()))
        error = errno;
    if (::close(fd.release()) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(name.constData());
    return error;
}

// A new media file that cannot be written (a full disk, a read-only or missing folder, a refused
// permission): its bytes wait in memory under the path it is to have, so its item is kept and the
// file follows once writing works again (writeHeldFile).
QString holdOrWrite(const QString& name, const QByteArray& bytes)
{
    // Written only into the folder as made and checked, never into one in its place (a link).
    const QString folder = imagesDirectory();
    const QString path = (folder.isEmpty() ? Paths::dataHome() + QStringLiteral("/Pastrelo/Media/Images") : folder)
        + QLatin1Char('/') + name;
    if (!folder.isEmpty() && writeNewPrivateFile(path, bytes) == 0)
        return path;
    State& s = state();
    QMutexLocker locker(&s.mutex);
    s.held.insert(path, bytes);
    return path;
}

// What a copy may still use, and why it stopped.
struct Budget {
    qint64 bytesLeft;
    qint64 entriesLeft;
    const std::atomic<bool>* cancel;
    CopyFailure failure = CopyFailure::none;

    bool stop(CopyFailure why)
    {
        if (failure == CopyFailure::none)
            failure = why;
        return false;
    }
    bool cancelled()
    {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            stop(CopyFailure::cancelled);
            return true;
        }
        return false;
    }
    bool takeEntry()
    {
        if (cancelled())
            return false;
        if (entriesLeft >= 0 && entriesLeft-- == 0)
            return stop(CopyFailure::tooLarge);
        return true;
    }
    bool takeBytes(qint64 bytes)
    {
        if (bytesLeft < 0)
            return true;
        if (bytes > bytesLeft)
            return stop(CopyFailure::tooLarge);
        bytesLeft -= bytes;
        return true;
    }
};

bool copyRegular(int sourceDir, const char* sourceName, int targetDir, const char* targetName, Budget& budget,
                 bool followLink = false)
{
    // O_NONBLOCK: should the entry have turned into a FIFO since it was looked at, do not wait on it.
    Fd in(::openat(sourceDir, sourceName, O_RDONLY | (followLink ? 0 : O_NOFOLLOW) | O_CLOEXEC | O_NONBLOCK));
    struct stat info = {};
    if (!in.valid() || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // Known to be too big before a byte is written.
    if (budget.bytesLeft >= 0 && info.st_size > budget.bytesLeft)
        return budget.stop(CopyFailure::tooLarge);
    Fd out(::openat(targetDir, targetName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode));
    if (!out.valid())
        return false;
    if (::fchmod(out.get(), kFileMode) != 0)
        return false;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t got = ::read(in.get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        // A file that grows while it is copied still counts.
        if (budget.cancelled() || !budget.takeBytes(got) || !writeAll(out.get(), buffer, got))
            return false;
    }
    return ::close(out.release()) == 0;
}

bool copyLink(int sourceDir, const char* sourceName, const struct stat& info, int targetDir, const char* targetName)
{
    QByteArray target(static_cast<qsizetype>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
    const ssize_t length = ::readlinkat(sourceDir, sourceName, target.data(), static_cast<size_t>(target.size()));
    if (length < 0 || length >= target.size())
        return false;
    target.truncate(length);
    return ::symlinkat(target.constData(), targetDir, targetName) == 0;
}

// Copies one entry of a tree, addressed relative to open folders so that no path is resolved
// through a link that was swapped in meanwhile. Only the entry the user copied (depth 0) is
// followed when it is a link.
bool copyEntry(int sourceDir, const char* sourceName, int targetDir, const char* targetName, int depth, Budget& budget)
{
    if (!budget.takeEntry())
        return false;
    const bool follow = depth == 0;
    struct stat info = {};
    if (::fstatat(sourceDir, sourceName, &info, follow ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(info.st_mode))
        return copyLink(sourceDir, sourceName, info, targetDir, targetName);
    if (S_ISREG(info.st_mode))
        return copyRegular(sourceDir, sourceName, targetDir, targetName, budget, follow);
    if (!S_ISDIR(info.st_mode))
        return depth > 0; // FIFOs, sockets and devices are left out of a folder copy; alone they fail
    if (depth >= kMaxCopyDepth)
        return false;

    Fd source(::openat(sourceDir, sourceName, O_RDONLY | O_DIRECTORY | (follow ? 0 : O_NOFOLLOW) | O_CLOEXEC));
    if (!source.valid())
        return false;
    if (::mkdirat(targetDir, targetName, kFolderMode) != 0)
        return false;
    Fd target(::openat(targetDir, targetName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!target.valid() || ::fchmod(target.get(), kFolderMode) != 0)
        return false;
    Fd listing(::dup(source.get()));
    if (!listing.valid())
        return false;
    std::unique_ptr<DIR, DirClose> dir(::fdopendir(listing.get()));
    if (!dir)
        return false;
    listing.release(); // now owned by dir
    while (const dirent* entry = ::readdir(dir.get())) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        if (!copyEntry(source.get(), name, target.get(), name, depth + 1, budget))
            return false;
    }
    return true;
}

void removeTree(const QString& path)
{
    struct stat info = {};
    const QByteArray name = encoded(path);
    if (::lstat(name.constData(), &info) != 0)
        return;
    if (S_ISDIR(info.st_mode))
        QDir(path).removeRecursively(); // does not follow links inside
    else
        ::unlink(name.constData());
}

} // namespace

QString imagesDirectory()
{
    return folder(&State::imagesDirectory, QStringLiteral("Images"));
}

QString filesDirectory()
{
    return folder(&State::filesDirectory, QStringLiteral("Files"));
}

std::optional<QString> saveImage(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return savePngData(png, image);
}

std::optional<QString> savePngData(const QByteArray& png, const QImage& image)
{
    if (png.isEmpty())
        return std::nullopt;
    const QString path = holdOrWrite(newName() + QStringLiteral(".png"), png);
    if (image.isNull())
        return path;
    // Costed by its pixels, as a loaded image is: a screenshot compresses to a small fraction of
    // what it takes decoded, and the cache's budget is for memory.
    const qint64 pixels = qint64(image.width()) * image.height() * 4;
    const qsizetype cost = std::max<qsizetype>(kMinimumLoadCost, static_cast<qsizetype>(std::min<qint64>(pixels, kCacheCostLimit + 1)));
    State& s = state();
    QMutexLocker locker(&s.mutex);
    if (cost <= kCacheCostLimit)
        s.cache.insert(path, std::make_unique<QImage>(image).release(), cost);
    return path;
}

std::optional<QString> saveGifData(const QByteArray& data)
{
    return holdOrWrite(newName() + QStringLiteral(".gif"), data);
}

std::optional<QString> copyFile(const QString& path)
{
    return copyFile(path, CopyLimits{});
}

std::optional<QString> copyFile(const QString& path, const CopyLimits& limits, CopyFailure* failure,
                                int* errorNumber)
{
    Budget budget{limits.maxBytes, limits.maxEntries, limits.cancel};
    const auto fail = [&](CopyFailure why, int error = errno) -> std::optional<QString> {
        if (failure)
            *failure = why;
        if (errorNumber)
            *errorNumber = error != 0 ? error : EIO;
        return std::nullopt;
    };
    if (failure)
        *failure = CopyFailure::none;
    if (errorNumber)
        *errorNumber = 0;
    errno = 0;
    const QString source = QDir::cleanPath(path);
    const qsizetype slash = source.lastIndexOf(QLatin1Char('/'));
    const QString name = slash >= 0 ? source.mid(slash + 1) : source;
    if (source.isEmpty() || name.isEmpty() || name == QStringLiteral("..") || name == QStringLiteral("."))
        return fail(CopyFailure::failed);
    const QString parent = slash > 0 ? source.left(slash) : (slash == 0 ? QStringLiteral("/") : QStringLiteral("."));

    Fd sourceDir(::open(encoded(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!sourceDir.valid())
        return fail(CopyFailure::failed);
    QString directory = filesDirectory();
    Fd targetDir(directory.isEmpty() ? -1 : ::open(encoded(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!targetDir.valid() && !directory.isEmpty()) {
        // Gone since it was made: made again.
        {
            State& s = state();
            QMutexLocker locker(&s.mutex);
            s.filesDirectory.clear();
        }
        directory = filesDirectory();
        if (!directory.isEmpty())
            targetDir.reset(::open(encoded(directory).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    if (!targetDir.valid())
        return fail(CopyFailure::failed);
    const QString copyName = newName() + QLatin1Char('_') + name;
    const QString copy = directory + QLatin1Char('/') + copyName;
    {
        State& s = state();
        QMutexLocker locker(&s.mutex);
        s.copiesInFlight.insert(copyName);
    }
    const auto forget = [&copyName] {
        State& s = state();
        QMutexLocker locker(&s.mutex);
        s.copiesInFlight.remove(copyName);
    };
    if (!copyEntry(sourceDir.get(), encoded(name).constData(), targetDir.get(), encoded(copyName).constData(), 0, budget)) {
        const int error = errno; // before the removal sets its own
        removeTree(copy);
        forget();
        return fail(budget.failure == CopyFailure::none ? CopyFailure::failed : budget.failure, error);
    }
    return copy;
}

bool isCopyInFlight(const QString& name)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    return s.copiesInFlight.contains(name);
}

void releaseCopy(const QString& path)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    s.copiesInFlight.remove(path.section(QLatin1Char('/'), -1));
}

void applyImageAllocationLimit()
{
    if (QImageReader::allocationLimit() != imageAllocationLimitMB)
        QImageReader::setAllocationLimit(imageAllocationLimitMB);
}

std::optional<QImage> loadImage(const QString& path)
{
    State& s = state();
    {
        QMutexLocker locker(&s.mutex);
        if (const QImage* cached = s.cache.object(path))
            return *cached;
    }
    // By what the file holds, never by its name: only the raster pictures stored here decode.
    std::optional<QByteArray> bytes = heldBytes(path);
    if (!bytes)
        bytes = PictureContent::readMediaFile(path, PictureContent::maxMediaFileBytes);
    if (!bytes)
        return std::nullopt;
    const PictureContent::Format format = PictureContent::formatOf(*bytes);
    if (format == PictureContent::Format::svg)
        return std::nullopt;
    const QImage image = PictureContent::decode(*bytes, format).image;
    if (image.isNull())
        return std::nullopt;
    const QSizeF points = image.deviceIndependentSize();
    const qint64 computed = static_cast<qint64>(points.width() * points.height() * 4.0);
    const qsizetype cost = computed <= kMinimumLoadCost ? kMinimumLoadCost : static_cast<qsizetype>(computed);
    QMutexLocker locker(&s.mutex);
    s.cache.insert(path, std::make_unique<QImage>(image).release(), cost);
    return image;
}

void deleteFile(const QString& path)
{
    {
        State& s = state();
        QMutexLocker locker(&s.mutex);
        s.cache.remove(path);
        if (s.held.remove(path))
            return; // never written
    }
    ::unlink(encoded(path).constData());
}

bool isHeld(const QString& path)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    return s.held.contains(path);
}

std::optional<QByteArray> heldBytes(const QString& path)
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    const auto found = s.held.constFind(path);
    if (found == s.held.cend())
        return std::nullopt;
    return found.value();
}

int writeHeldFile(const QString& path)
{
    const std::optional<QByteArray> bytes = heldBytes(path);
    if (!bytes)
        return 0;
    // Only into our own folder, made and checked now: it may have gone since it was first made
    // (then it is made again), or a link may have taken its place.
    int error = ENOENT;
    for (int attempt = 0; attempt < 2 && error == ENOENT; ++attempt) {
        if (attempt > 0) {
            State& s = state();
            QMutexLocker locker(&s.mutex);
            s.imagesDirectory.clear();
        }
        errno = 0;
        const QString folder = imagesDirectory();
        if (folder.isEmpty())
            return errno != 0 ? errno : EIO;
        if (QFileInfo(path).path() != folder)
            return ENOENT;
        error = writeNewPrivateFile(path, *bytes);
    }
    if (error != 0)
        return error;
    State& s = state();
    QMutexLocker locker(&s.mutex);
    s.held.remove(path);
    return 0;
}

qsizetype imageCacheTotalCost()
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    return s.cache.totalCost();
}

void resetForTesting()
{
    State& s = state();
    QMutexLocker locker(&s.mutex);
    s.imagesDirectory.clear();
    s.filesDirectory.clear();
    s.cache.clear();
    s.held.clear();
}

} // namespace pastrelo::FileStorage
