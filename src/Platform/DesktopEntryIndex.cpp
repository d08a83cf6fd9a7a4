#include "DesktopEntryIndex.h"

#include "Paths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

namespace pastrelo {
namespace {

// Desktop Entry escapes: \s \n \t \r \\ .
QString unescape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out.append(c);
            continue;
        }
        const QChar next = value.at(++i);
        switch (next.unicode()) {
        case 's': out.append(QLatin1Char(' ')); break;
        case 'n': out.append(QLatin1Char('\n')); break;
        case 't': out.append(QLatin1Char('\t')); break;
        case 'r': out.append(QLatin1Char('\r')); break;
        default: out.append(next); break;
        }
    }
    return out;
}

// Name[lang_COUNTRY] before Name[lang]; modifiers (@euro) are not looked at.
QStringList currentLocaleNames()
{
    const QString name = QLocale().name();  // e.g. "de_DE"
    QStringList names{name};
    const qsizetype underscore = name.indexOf(QLatin1Char('_'));
    if (underscore > 0)
        names.append(name.left(underscore));
    return names;
}

QDateTime stampOf(const QString& dir)
{
    const QFileInfo info(dir);
    return info.exists() ? info.lastModified() : QDateTime();
}

} // namespace

DesktopEntryIndex::DesktopEntryIndex(QStringList applicationDirs)
    : m_explicitDirs(!applicationDirs.isEmpty())
    , m_dirs(std::move(applicationDirs))
{
}

QStringList DesktopEntryIndex::defaultApplicationDirs()
{
    QStringList dirs{Paths::dataHome() + QStringLiteral("/applications")};
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QStringLiteral("/usr/local/share/:/usr/share/");
    for (const QString& dir : dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        QString path = QDir::cleanPath(dir) + QStringLiteral("/applications");
        if (!dirs.contains(path))
            dirs.append(path);
    }
    return dirs;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::parse(const QByteArray& contents, const QString& id,
                                                                 const QStringList& localeNames)
{
    bool inMainGroup = false;
    bool sawMainGroup = false;
    QHash<QString, QString> values;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            sawMainGroup = sawMainGroup || inMainGroup;
            continue;
        }
        if (!inMainGroup)
            continue;
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0)
            continue;
        const QString key = line.left(equals).trimmed();
        if (!values.contains(key))
            values.insert(key, unescape(line.mid(equals + 1).trimmed()));
    }
    if (!sawMainGroup || values.value(QStringLiteral("Hidden")) == QLatin1String("true"))
        return std::nullopt;
    const QString type = values.value(QStringLiteral("Type"));
    if (!type.isEmpty() && type != QLatin1String("Application"))
        return std::nullopt;
    Entry entry;
    entry.id = id;
    for (const QString& locale : localeNames) {
        entry.name = values.value(QStringLiteral("Name[%1]").arg(locale));
        if (!entry.name.isEmpty())
            break;
    }
    if (entry.name.isEmpty())
        entry.name = values.value(QStringLiteral("Name"));
    if (entry.name.isEmpty())
        return std::nullopt;
    entry.startupWMClass = values.value(QStringLiteral("StartupWMClass"));
    return entry;
}

void DesktopEntryIndex::refreshIfChanged()
{
    if (!m_explicitDirs) {
        const QStringList dirs = defaultApplicationDirs();
        if (dirs != m_dirs) {
            m_dirs = dirs;
            m_scanned = false;
        }
    }
    QList<QDateTime> stamps;
    bool recentChange = false;
    for (const QString& dir : m_dirs) {
        stamps.append(stampOf(dir));
        // File times are coarse: a change in the same tick as our last scan leaves the stamp
        // as it was, so a folder changed that recently is read again.
        recentChange = recentChange || (stamps.last().isValid() && stamps.last() >= m_scanTime.addSecs(-1));
    }
    if (!m_scanned || stamps != m_stamps || recentChange) {
        m_stamps = stamps;
        m_scanTime = QDateTime::currentDateTime();
        scan();
    }
}

void DesktopEntryIndex::scan()
{
    m_scanned = true;
    m_byId.clear();
    m_withWMClass.clear();
    const QStringList localeNames = currentLocaleNames();
    for (const QString& dir : m_dirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QString id = QDir(dir).relativeFilePath(path);
            id.chop(int(sizeof(".desktop") - 1));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (m_byId.contains(id))
                continue;  // an earlier folder overrides (and may hide) this one
            QFile file(path);
            if (file.size() > (1 << 20) || !file.open(QIODevice::ReadOnly))
                continue;
            const auto entry = parse(file.readAll(), id, localeNames);
            if (!entry) {
                m_byId.insert(id, Entry{});  // a hidden entry still hides later folders' files
                continue;
            }
            m_byId.insert(id, *entry);
            if (!entry->startupWMClass.isEmpty())
                m_withWMClass.append(*entry);
        }
    }
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryForId(const QString& id)
{
    if (id.isEmpty())
        return std::nullopt;
    refreshIfChanged();
    QString key = id;
    if (key.endsWith(QLatin1String(".desktop")))
        key.chop(int(sizeof(".desktop") - 1));
    const auto it = m_byId.constFind(key);
    if (it == m_byId.constEnd() || it->id.isEmpty())
        return std::nullopt;
    return *it;
}

std::optional<DesktopEntryIndex::Entry> DesktopEntryIndex::entryForWindowClass(const QString& instanceName,
                                                                               const QString& className)
{
    if (instanceName.isEmpty() && className.isEmpty())
        return std::nullopt;
    refreshIfChanged();
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const Entry& entry : m_withWMClass) {
            if ((!className.isEmpty() && entry.startupWMClass.compare(className, sensitivity) == 0)
                || (!instanceName.isEmpty() && entry.startupWMClass.compare(instanceName, sensitivity) == 0))
                return entry;
        }
    }
    return std::nullopt;
}

} // namespace pastrelo
