#pragma once

#include "Pasteboard.h"

namespace pastrelo {

// A pasteboard in memory for unit tests: another application's copy is simulated with
// simulateCopy(); the program's writes and the types it read are recorded.
class MemoryPasteboard : public Pasteboard {
public:
    qint64 changeCount() const override { return m_changeCount; }
    QStringList types() const override;
    std::optional<QByteArray> data(const QString& type) const override;
    std::optional<QString> string() const override;

    qint64 clearContents() override;
    bool setData(const QString& type, const QByteArray& data) override;
    bool setString(const QString& text) override;
    bool write(const QList<PasteboardRepresentation>& representations) override;

    // Another application copies: the content becomes these representations, plus types it
    // declares without delivering data for them; one change.
    void simulateCopy(const QList<PasteboardRepresentation>& representations, const QStringList& declaredOnly = {});
    // The owner went away: empty content, one change.
    void simulateOwnerExit();
    // Makes the next writes fail (as when ownership cannot be taken).
    void setFailsWrites(bool fails) { m_failsWrites = fails; }

    // Every write call of the program in order (a clear is an empty list); each is one change.
    const QList<QList<PasteboardRepresentation>>& writes() const { return m_writes; }
    // The content the program's last writes left (what a paste would deliver).
    const QList<PasteboardRepresentation>& contents() const { return m_contents; }
    // The types passed to data() (string() and fileURLs() included), in order.
    const QStringList& reads() const { return m_reads; }
    void clearRecords();

private:
    qint64 m_changeCount = 0;
    QList<PasteboardRepresentation> m_contents;
    QStringList m_declaredOnly;
    bool m_ownedByUs = false;
    bool m_failsWrites = false;
    QList<QList<PasteboardRepresentation>> m_writes;
    mutable QStringList m_reads;
};

} // namespace pastrelo
