#include "MemoryPasteboard.h"

namespace pastrelo {

QStringList MemoryPasteboard::types() const
{
    QStringList result;
    for (const PasteboardRepresentation& representation : m_contents) {
        if (!result.contains(representation.type))
            result.append(representation.type);
    }
    for (const QString& type : m_declaredOnly) {
        if (!result.contains(type))
            result.append(type);
    }
    return result;
}

std::optional<QByteArray> MemoryPasteboard::data(const QString& type) const
{
    m_reads.append(type);
    if (type == kGnomeCopiedFilesType)
        return std::nullopt;
    for (const PasteboardRepresentation& representation : m_contents) {
        if (representation.type == type)
            return representation.data;
    }
    return std::nullopt;
}

std::optional<QString> MemoryPasteboard::string() const
{
    const std::optional<QByteArray> bytes = plainTextBytes();
    return bytes ? std::optional<QString>(QString::fromUtf8(*bytes)) : std::nullopt;
}

qint64 MemoryPasteboard::clearContents()
{
    m_writes.append(QList<PasteboardRepresentation>{});
    m_contents.clear();
    m_declaredOnly.clear();
    m_ownedByUs = true;
    return ++m_changeCount;
}

bool MemoryPasteboard::setData(const QString& type, const QByteArray& data)
{
    if (m_failsWrites)
        return false;
    QList<PasteboardRepresentation> next = m_ownedByUs ? m_contents : QList<PasteboardRepresentation>{};
    next.removeIf([&](const PasteboardRepresentation& r) { return r.type == type; });
    next.append({type, data});
    m_writes.append(QList<PasteboardRepresentation>{{type, data}});
    m_contents = next;
    m_declaredOnly.clear();
    m_ownedByUs = true;
    ++m_changeCount;
    return true;
}

bool MemoryPasteboard::setString(const QString& text)
{
    return setData(kPlainTextType, text.toUtf8());
}

bool MemoryPasteboard::write(const QList<PasteboardRepresentation>& representations)
{
    if (m_failsWrites || representations.isEmpty())
        return false;
    m_writes.append(representations);
    m_contents = representations;
    m_declaredOnly.clear();
    m_ownedByUs = true;
    ++m_changeCount;
    return true;
}

void MemoryPasteboard::simulateCopy(const QList<PasteboardRepresentation>& representations,
                                    const QStringList& declaredOnly)
{
    m_contents = representations;
    m_declaredOnly = declaredOnly;
    m_ownedByUs = false;
    ++m_changeCount;
}

void MemoryPasteboard::simulateOwnerExit()
{
    m_contents.clear();
    m_declaredOnly.clear();
    m_ownedByUs = false;
    ++m_changeCount;
}

void MemoryPasteboard::clearRecords()
{
    m_writes.clear();
    m_reads.clear();
}

} // namespace pastrelo
