#include "QtPasteboard.h"

#include "SystemLog.h"
#include "X11SelectionReader.h"
#include "X11Targets.h"
#include "XcbSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSet>

namespace pastrelo {

struct QtPasteboard::Snapshot {
    qint64 changeCount = -1;
    std::uint32_t owner = 0;
    bool unresponsive = false;
    bool targetsRead = false;
    QList<QByteArray> targets;
    QStringList types;
    QSet<QString> reported; // problems already logged for this change
};

namespace {

QClipboard* clipboard()
{
    return qGuiApp ? QGuiApplication::clipboard() : nullptr;
}

bool isRefusedType(const QString& type)
{
    return type == Pasteboard::kGnomeCopiedFilesType;
}

bool isTextReplyType(const QByteArray& type)
{
    return type == "UTF8_STRING" || type == "STRING" || type == "TEXT" || type == "C_STRING"
        || type.startsWith("text/");
}

QString megabytes(qsizetype bytes)
{
    return QString::number(bytes >> 20);
}

} // namespace

QtPasteboard& QtPasteboard::shared()
{
    static QtPasteboard instance;
    return instance;
}

QtPasteboard::QtPasteboard(QObject* parent)
    : QObject(parent)
    , m_snapshot(std::make_unique<Snapshot>())
{
    if (xcb::qtConnection()) {
        m_reader = std::make_unique<X11SelectionReader>(xcb::qtDisplayName());
        // A slow or hostile owner must not freeze the program, and a newer copy (ours included)
        // ends a read of the one before it.
        m_reader->setEventsFlowWhileWaiting(true);
        m_reader->setKeepWaiting([this] { return isStillCurrent(); });
    }
    if (QClipboard* board = clipboard()) {
        connect(board, &QClipboard::dataChanged, this, [this] {
            ++m_changeCount;
            Q_EMIT changeCountChanged(m_changeCount);
        });
    }
}

QtPasteboard::~QtPasteboard() = default;

qint64 QtPasteboard::changeCount() const
{
    return m_changeCount;
}

bool QtPasteboard::readsForeignContent() const
{
    // Our own content is answered by Qt from memory; asking the X server for it would make
    // this thread wait for itself.
    QClipboard* board = clipboard();
    return m_reader && board && !board->ownsClipboard() && m_reader->isAvailable();
}

const QtPasteboard::Snapshot& QtPasteboard::foreignSnapshot() const
{
    const std::uint32_t owner = m_reader->owner();
    if (m_snapshot->changeCount != m_changeCount || m_snapshot->owner != owner) {
        *m_snapshot = Snapshot{};
        m_snapshot->changeCount = m_changeCount;
        m_snapshot->owner = owner;
    }
    Snapshot& snapshot = *m_snapshot;
    if (owner == 0 || snapshot.unresponsive || snapshot.targetsRead)
        return snapshot;
    snapshot.targetsRead = true;
    const auto result = m_reader->targets(&snapshot.targets);
    switch (result.status) {
    case X11SelectionReader::Status::TimedOut:
        snapshot.unresponsive = true;
        report(QStringLiteral("[Pasteboard] The clipboard owner did not answer within %1 ms; this copy is skipped")
                   .arg(m_reader->timeouts().answer.count()));
        break;
    case X11SelectionReader::Status::Malformed:
    case X11SelectionReader::Status::Stalled:
    case X11SelectionReader::Status::TooLarge:
        snapshot.targets.clear();
        report(QStringLiteral("[Pasteboard] The clipboard owner's list of types is unusable; this copy is skipped"));
        break;
    default:
        break;
    }
    snapshot.types = X11Targets::declaredTypes(snapshot.targets);
    return snapshot;
}

bool QtPasteboard::isStillCurrent() const
{
    if (m_changeCount == m_snapshot->changeCount)
        return true;
    // Qt may report one owner's copy twice; only a new owner (we included) makes a read moot.
    QClipboard* board = clipboard();
    return board && !board->ownsClipboard() && m_reader->owner() == m_snapshot->owner;
}

void QtPasteboard::report(const QString& problem) const
{
    if (m_snapshot->reported.contains(problem))
        return;
    m_snapshot->reported.insert(problem);
    SystemLog::log(problem);
}

std::optional<QByteArray> QtPasteboard::accepted(const QByteArray& target, const X11SelectionReader::Result& result) const
{
    using Status = X11SelectionReader::Status;
    const QString name = QString::fromLatin1(target);
    switch (result.status) {
    case Status::Ok:
        // Clipboard data is bytes: anything in 16- or 32-bit items is some other answer.
        if (result.format != 8) {
            report(QStringLiteral("[Pasteboard] The clipboard owner answered %1 with %2-bit data of type %3; it is ignored")
                       .arg(name, QString::number(result.format), QString::fromLatin1(result.type)));
            return std::nullopt;
        }
        return result.data;
    case Status::TimedOut:
        m_snapshot->unresponsive = true;
        report(QStringLiteral("[Pasteboard] The clipboard owner stopped answering; this copy is skipped"));
        return std::nullopt;
    case Status::Stalled:
        report(QStringLiteral("[Pasteboard] The clipboard owner's transfer of %1 broke off; it is ignored").arg(name));
        return std::nullopt;
    case Status::TooLarge:
        report(QStringLiteral("[Pasteboard] The clipboard owner offers more than %1 MiB as %2; it is not read")
                   .arg(megabytes(m_reader->maxBytes()), name));
        return std::nullopt;
    case Status::Malformed:
        report(QStringLiteral("[Pasteboard] The clipboard owner's answer for %1 is malformed; it is ignored").arg(name));
        return std::nullopt;
    case Status::Refused:
    case Status::NoOwner:
    case Status::Abandoned:
    case Status::Failed:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QByteArray> QtPasteboard::readForeign(const QByteArray& target) const
{
    return accepted(target, m_reader->read(target));
}

std::optional<QByteArray> QtPasteboard::foreignPlainText() const
{
    for (const QByteArray& target : X11Targets::plainTextTargets()) {
        if (m_snapshot->unresponsive)
            return std::nullopt;
        if (!m_snapshot->targets.contains(target))
            continue;
        const auto result = m_reader->read(target);
        const std::optional<QByteArray> bytes = accepted(target, result);
        if (m_snapshot->unresponsive)
            return std::nullopt;
        if (!bytes)
            continue;
        if (!result.type.isEmpty() && !isTextReplyType(result.type)) {
            report(QStringLiteral("[Pasteboard] The clipboard owner answered %1 with data of type %2; it is ignored")
                       .arg(QString::fromLatin1(target), QString::fromLatin1(result.type)));
            continue;
        }
        if (auto text = X11Targets::utf8Text(result.type.isEmpty() ? target : result.type, *bytes))
            return text;
    }
    return std::nullopt;
}

QStringList QtPasteboard::types() const
{
    if (readsForeignContent())
        return foreignSnapshot().types;
    QClipboard* board = clipboard();
    const QMimeData* mime = board ? board->mimeData() : nullptr;
    if (!mime)
        return {};
    QList<QByteArray> names;
    const QStringList formats = mime->formats();
    for (const QString& format : formats)
        names.append(format.toLatin1());
    return X11Targets::declaredTypes(names);
}

std::optional<QByteArray> QtPasteboard::data(const QString& type) const
{
    if (isRefusedType(type))
        return std::nullopt;
    if (readsForeignContent()) {
        const Snapshot& snapshot = foreignSnapshot();
        if (snapshot.unresponsive || !snapshot.types.contains(type))
            return std::nullopt;
        if (type == kPlainTextType)
            return foreignPlainText();
        return readForeign(type.toLatin1());
    }
    QClipboard* board = clipboard();
    const QMimeData* mime = board ? board->mimeData() : nullptr;
    if (!mime || !types().contains(type))
        return std::nullopt;
    if (type == kPlainTextType)
        return mime->text().toUtf8();
    return mime->data(type);
}

std::optional<QString> QtPasteboard::string() const
{
    const std::optional<QByteArray> bytes = plainTextBytes();
    return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
}

bool QtPasteboard::ownerIsUnresponsive() const
{
    return readsForeignContent() && foreignSnapshot().unresponsive;
}

void QtPasteboard::setReadTimeouts(std::chrono::milliseconds answer, std::chrono::milliseconds transferStall)
{
    if (m_reader)
        m_reader->setTimeouts({answer, transferStall});
}

qint64 QtPasteboard::clearContents()
{
    // An empty set of our own rather than QClipboard::clear(): giving up ownership makes Qt
    // report the change a second time, later, when the X server's notice comes back.
    commit({});
    return m_changeCount;
}

bool QtPasteboard::setData(const QString& type, const QByteArray& data)
{
    QClipboard* board = clipboard();
    QList<PasteboardRepresentation> representations;
    if (board && (board->ownsClipboard() || !xcb::qtConnection()))
        representations = m_written;
    representations.removeIf([&](const PasteboardRepresentation& r) { return r.type == type; });
    representations.append({type, data});
    return commit(std::move(representations));
}

bool QtPasteboard::setString(const QString& text)
{
    return setData(kPlainTextType, text.toUtf8());
}

bool QtPasteboard::write(const QList<PasteboardRepresentation>& representations)
{
    if (representations.isEmpty())
        return false;
    return commit(representations);
}

bool QtPasteboard::commit(QList<PasteboardRepresentation> representations)
{
    QClipboard* board = clipboard();
    if (!board)
        return false;
    auto mime = std::make_unique<QMimeData>();
    for (const PasteboardRepresentation& representation : representations) {
        if (representation.type == kPlainTextType)
            mime->setText(QString::fromUtf8(representation.data));  // Qt adds UTF8_STRING, STRING, TEXT
        else
            mime->setData(representation.type, representation.data);
    }
    m_written = std::move(representations);
    board->setMimeData(mime.release(), QClipboard::Clipboard);
    // Off X11 the clipboard is the process's own and ownership means nothing.
    const bool owned = !xcb::qtConnection() || board->ownsClipboard();
    if (!owned)
        m_written.clear();
    return owned;
}

} // namespace pastrelo
