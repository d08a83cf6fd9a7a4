#include "LoginItems.h"

#include "Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextStream>

namespace pastrelo {
namespace {

const QString kGroup = QStringLiteral("[Desktop Entry]");

// Key-file string escapes (applied to the whole value, after the Exec quoting).
QString escapeString(const QString& value)
{
    QString out;
    out.reserve(value.size() + 8);
    for (QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

std::optional<QString> unescapeString(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++i >= value.size())
            return std::nullopt;
        switch (value.at(i).unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case '\\': out += QLatin1Char('\\'); break;
        default: return std::nullopt;
        }
    }
    return out;
}

// One argument in double quotes: inside them `"`, `` ` ``, `$` and `\` take a backslash, and a
// literal percent sign is doubled so it cannot be read as a field code.
QString quoteArgument(const QString& argument)
{
    QString out = QStringLiteral("\"");
    for (QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Drops field codes (%f, %U ...) and turns %% into %; an argument that was only field codes goes.
std::optional<QString> expandPercent(const QString& argument)
{
    QString out;
    bool hadCode = false;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        if (argument.at(i) != QLatin1Char('%')) {
            out += argument.at(i);
            continue;
        }
        if (i + 1 < argument.size() && argument.at(i + 1) == QLatin1Char('%'))
            out += QLatin1Char('%');
        else
            hadCode = true;
        ++i;
    }
    if (out.isEmpty() && hadCode)
        return std::nullopt;
    return out;
}

struct EntryFields {
    bool exists = false;
    bool hidden = false;
    bool gnomeDisabled = false;
    std::optional<QString> exec;
};

EntryFields readEntry(const QString& path)
{
    EntryFields fields;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return fields;
    fields.exists = true;
    QTextStream stream(&file);
    bool inGroup = false;
    while (!stream.atEnd()) {
        const QString line = stream.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inGroup = line == kGroup;
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (!inGroup || eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Hidden"))
            fields.hidden = value == QLatin1String("true");
        else if (key == QLatin1String("X-GNOME-Autostart-enabled"))
            fields.gnomeDisabled = value == QLatin1String("false");
        else if (key == QLatin1String("Exec"))
            fields.exec = value;
    }
    return fields;
}

bool isRunnable(const QString& program)
{
    if (program.isEmpty())
        return false;
    if (!program.contains(QLatin1Char('/')))
        return !QStandardPaths::findExecutable(program).isEmpty();
    const QFileInfo info(program);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

} // namespace

LoginItems::LoginItems(QString entryId, QString programPath, QString displayName, QString iconName, QString comment)
    : m_entryId(std::move(entryId))
    , m_programPath(std::move(programPath))
    , m_displayName(std::move(displayName))
    , m_iconName(std::move(iconName))
    , m_comment(std::move(comment))
{
}

LoginItems LoginItems::mainApp()
{
    return LoginItems(QStringLiteral("pastrelo"), QCoreApplication::applicationFilePath(), QStringLiteral("Pastrelo"),
                      QStringLiteral("pastrelo"), QStringLiteral("Keeps everything you copy, ready to paste again"));
}

QString LoginItems::entryPath() const
{
    return Paths::configHome() + QStringLiteral("/autostart/") + m_entryId + QStringLiteral(".desktop");
}

LoginItems::Status LoginItems::status() const
{
    const EntryFields fields = readEntry(entryPath());
    if (!fields.exists || fields.hidden || fields.gnomeDisabled)
        return Status::notRegistered;
    if (!fields.exec)
        return Status::notFound;
    const std::optional<QStringList> arguments = parseExecValue(*fields.exec);
    if (!arguments || arguments->isEmpty() || !isRunnable(arguments->first()))
        return Status::notFound;
    return Status::enabled;
}

std::optional<QString> LoginItems::registerItem() const
{
    const QString path = entryPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo::exists(folder) && !Paths::ensurePrivateDir(folder))
        return QStringLiteral("Cannot create the folder %1").arg(folder);

    QString text = kGroup + QLatin1Char('\n');
    text += QStringLiteral("Type=Application\n");
    text += QStringLiteral("Version=1.5\n");
    text += QStringLiteral("Name=") + escapeString(m_displayName) + QLatin1Char('\n');
    if (!m_comment.isEmpty())
        text += QStringLiteral("Comment=") + escapeString(m_comment) + QLatin1Char('\n');
    if (!m_iconName.isEmpty())
        text += QStringLiteral("Icon=") + escapeString(m_iconName) + QLatin1Char('\n');
    text += QStringLiteral("Exec=") + execValue({m_programPath}) + QLatin1Char('\n');
    text += QStringLiteral("Terminal=false\n");
    text += QStringLiteral("X-GNOME-Autostart-enabled=true\n");

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    Paths::makePrivateFile(path);
    return std::nullopt;
}

std::optional<QString> LoginItems::unregisterItem() const
{
    const QString path = entryPath();
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.remove())
        return QStringLiteral("Cannot remove %1: %2").arg(path, file.errorString());
    return std::nullopt;
}

bool LoginItems::openSystemSettingsLoginItems()
{
    return false;
}

QString LoginItems::execValue(const QStringList& arguments)
{
    QStringList quoted;
    quoted.reserve(arguments.size());
    for (const QString& argument : arguments)
        quoted.append(quoteArgument(argument));
    return escapeString(quoted.join(QLatin1Char(' ')));
}

std::optional<QStringList> LoginItems::parseExecValue(const QString& value)
{
    const std::optional<QString> line = unescapeString(value);
    if (!line)
        return std::nullopt;
    QStringList raw;
    QString current;
    bool inArgument = false;
    for (qsizetype i = 0; i < line->size(); ++i) {
        const QChar c = line->at(i);
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inArgument)
                raw.append(current);
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == QLatin1Char('"')) {
            bool closed = false;
            for (++i; i < line->size(); ++i) {
                const QChar q = line->at(i);
                if (q == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                if (q == QLatin1Char('\\') && i + 1 < line->size()) {
                    const QChar next = line->at(i + 1);
                    if (next == QLatin1Char('"') || next == QLatin1Char('`') || next == QLatin1Char('$')
                        || next == QLatin1Char('\\')) {
                        current += next;
                        ++i;
                        continue;
                    }
                }
                current += q;
            }
            if (!closed)
                return std::nullopt;
        } else if (c == QLatin1Char('\\') && i + 1 < line->size()) {
            current += line->at(++i);
        } else {
            current += c;
        }
    }
    if (inArgument)
        raw.append(current);

    QStringList arguments;
    for (const QString& argument : raw) {
        if (const std::optional<QString> expanded = expandPercent(argument))
            arguments.append(*expanded);
    }
    return arguments;
}

} // namespace pastrelo
