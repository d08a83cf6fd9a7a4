#pragma once

#include "Pasteboard.h"
#include "X11SelectionReader.h"

#include <QObject>

#include <chrono>
#include <memory>

class QMimeData;

namespace pastrelo {

// The X11 CLIPBOARD through QClipboard. Changes are counted from QClipboard::dataChanged, so
// our own writes count too, before the write returns. Another client's content is read over
// a connection of our own with deadlines (see X11SelectionReader): an owner that does not
// answer TARGETS within the answer time-out is taken as unresponsive for the rest of that
// change, so it costs one wait, not one per read. Without X11 (offscreen) everything goes
// through QClipboard alone. Main thread only.
class QtPasteboard : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // The one instance of the program; first use after the QGuiApplication exists.
    static QtPasteboard& shared();

    explicit QtPasteboard(QObject* parent = nullptr);
    ~QtPasteboard() override;

    qint64 changeCount() const override;
    QStringList types() const override;
    std::optional<QByteArray> data(const QString& type) const override;
    std::optional<QString> string() const override;

    qint64 clearContents() override;
    bool setData(const QString& type, const QByteArray& data) override;
    bool setString(const QString& text) override;
    bool write(const QList<PasteboardRepresentation>& representations) override;

    // True when the current owner failed to answer in time during this change.
    bool ownerIsUnresponsive() const;
    // Deadlines for another client's answers (defaults: 1 s to answer, 2 s between pieces).
    void setReadTimeouts(std::chrono::milliseconds answer, std::chrono::milliseconds transferStall);

Q_SIGNALS:
    void changeCountChanged(qint64 changeCount);

private:
    struct Snapshot;
    bool readsForeignContent() const;
    const Snapshot& foreignSnapshot() const;
    std::optional<QByteArray> readForeign(const QByteArray& target) const;
    std::optional<QByteArray> foreignPlainText() const;
    // The data of a finished read, or none; each kind of problem is logged once per change.
    std::optional<QByteArray> accepted(const QByteArray& target, const X11SelectionReader::Result& result) const;
    void report(const QString& problem) const;
    // While a read waits: whether the content being read is still the clipboard's.
    bool isStillCurrent() const;
    bool commit(QList<PasteboardRepresentation> representations);

    qint64 m_changeCount = 0;
    QList<PasteboardRepresentation> m_written;  // what we put there since our last clear or write
    std::unique_ptr<X11SelectionReader> m_reader;
    mutable std::unique_ptr<Snapshot> m_snapshot;
};

} // namespace pastrelo
