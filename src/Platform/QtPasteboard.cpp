#include "QtPasteboard.h"

#include "SystemLog.h"
#include "X11SelectionReader.h"
#include "X11Targets.h"
#include "XcbSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace pastrelo {

struct QtPasteboard::Snapshot {
    qint64 changeCount = -1;
    std::uint32_t owner = 0;
    bool unresponsive = false;
    bool targetsRead = false;
    QList<QByteArray> targets;
    QStringList types;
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
    if (xcb::qtConnection())
        m_reader = std::make_unique<X11SelectionReader>(xcb::qtDisplayName());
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
    if (result.status == X11SelectionReader::Status::TimedOut) {
        snapshot.unresponsive = true;
        SystemLog::log(QStringLiteral("[Pasteboard] The clipboard owner did not answer within %1 ms; this copy is skipped")
                           .arg(m_reader->timeouts().answer.count()));
    }
    snapshot.types = X11Targets::declaredTypes(snapshot.targets);
    return snapshot;
}

std::optional<QByteArray> QtPasteboard::readForeign(const QByteArray& target) const
{
    const auto result = m_reader->read(target);
    if (result.status == X11SelectionReader::Status::TimedOut) {
        m_snapshot->unresponsive = true;
        SystemLog::log(QStringLiteral("[Pasteboard] The clipboard owner stopped answering; this copy is skipped"));
    }
    if (result.status != X11SelectionReader::Status::Ok)
        return std::nullopt;
    return result.data;
}

std::optional<QByteArray> QtPasteboard::foreignPlainText() const
{
    for (const QByteArray& target : X11Targets::plainTextTargets()) {
        if (m_snapshot->unresponsive)
            return std::nullopt;
        if (!m_snapshot->targets.contains(target))
            continue;
        const auto result = m_reader->read(target);
        if (result.status == X11SelectionReader::Status::TimedOut) {
            m_snapshot->unresponsive = true;
            SystemLog::log(QStringLiteral("[Pasteboard] The clipboard owner stopped answering; this copy is skipped"));
            return std::nullopt;
        }
        if (result.status != X11SelectionReader::Status::Ok)
            continue;
        if (const auto text = X11Targets::decodeText(result.type.isEmpty() ? target : result.type, result.data))
            return text->toUtf8();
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
    const auto bytes = data(kPlainTextType);
    if (!bytes)
        return std::nullopt;
    QByteArray body = *bytes;
    while (body.endsWith('\0'))
        body.chop(1);
    return QString::fromUtf8(body);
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
