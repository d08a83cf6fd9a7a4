#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <span>
#include <utility>

namespace pastrelo {

// What a batch action bar shows for a multi-selection: the count, whether all displayed items
// are selected (only the two counts are compared), which buttons act, and their texts. A tab
// gives its own texts through the *Format properties; "%lld" in them stands for the count.
// The history's texts are the defaults.
class BatchActionBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedCount READ selectedCount WRITE setSelectedCount NOTIFY changed)
    Q_PROPERTY(int displayedCount READ displayedCount WRITE setDisplayedCount NOTIFY changed)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString selectAllSymbol READ selectAllSymbol NOTIFY changed)

    Q_PROPERTY(QString countFormat MEMBER m_countFormat NOTIFY changed)
    Q_PROPERTY(QString copyLabelFormat MEMBER m_copyLabelFormat NOTIFY changed)
    Q_PROPERTY(QString deleteLabelFormat MEMBER m_deleteLabelFormat NOTIFY changed)
    Q_PROPERTY(QString pasteLabelFormat MEMBER m_pasteLabelFormat NOTIFY changed)
    Q_PROPERTY(QString copyTooltip MEMBER m_copyTooltip NOTIFY changed)
    Q_PROPERTY(QString copyHint MEMBER m_copyHint NOTIFY changed)
    Q_PROPERTY(QString deleteTooltip MEMBER m_deleteTooltip NOTIFY changed)
    Q_PROPERTY(QString deleteHint MEMBER m_deleteHint NOTIFY changed)
    Q_PROPERTY(QString pasteTooltip MEMBER m_pasteTooltip NOTIFY changed)
    Q_PROPERTY(QString pasteHint MEMBER m_pasteHint NOTIFY changed)
    Q_PROPERTY(QString selectAllLabelText MEMBER m_selectAllLabelText NOTIFY changed)
    Q_PROPERTY(QString deselectAllLabelText MEMBER m_deselectAllLabelText NOTIFY changed)
    Q_PROPERTY(QString selectAllHint MEMBER m_selectAllHint NOTIFY changed)
    Q_PROPERTY(QString doneTooltip MEMBER m_doneTooltip NOTIFY changed)
    Q_PROPERTY(QString doneLabel MEMBER m_doneLabel NOTIFY changed)
    Q_PROPERTY(QString doneHint MEMBER m_doneHint NOTIFY changed)

    // The texts with the count filled in.
    Q_PROPERTY(QString countLabel READ countLabel NOTIFY changed)
    Q_PROPERTY(QString copyLabel READ copyLabel NOTIFY changed)
    Q_PROPERTY(QString deleteLabel READ deleteLabel NOTIFY changed)
    Q_PROPERTY(QString pasteLabel READ pasteLabel NOTIFY changed)
    Q_PROPERTY(QString selectAllTooltip READ selectAllTooltip NOTIFY changed)
    Q_PROPERTY(QString selectAllLabel READ selectAllLabel NOTIFY changed)

public:
    explicit BatchActionBarModel(QObject* parent = nullptr);
    // A tab's own texts, by property name ("copyHint", "countFormat", ...).
    void setTexts(std::span<const std::pair<const char*, const char*>> texts);

    int selectedCount() const { return m_selectedCount; }
    void setSelectedCount(int count);
    int displayedCount() const { return m_displayedCount; }
    void setDisplayedCount(int count);

    bool allSelected() const { return m_selectedCount == m_displayedCount; }
    bool hasSelection() const { return m_selectedCount > 0; }
    QString countText() const { return QString::number(m_selectedCount); }
    QString selectAllSymbol() const;

    QString countLabel() const { return filled(m_countFormat); }
    QString copyLabel() const { return filled(m_copyLabelFormat); }
    QString deleteLabel() const { return filled(m_deleteLabelFormat); }
    QString pasteLabel() const { return filled(m_pasteLabelFormat); }
    QString selectAllTooltip() const;
    QString selectAllLabel() const;

    // Return reaches Paste only while the bar is there and something is selected.
    bool acceptsReturn(bool barShown) const { return barShown && hasSelection(); }

Q_SIGNALS:
    void changed();

private:
    QString filled(const QString& format) const;

    int m_selectedCount = 0;
    int m_displayedCount = 0;
    QString m_countFormat = QStringLiteral("%lld items selected");
    QString m_copyLabelFormat = QStringLiteral("Copy %lld selected items");
    QString m_deleteLabelFormat = QStringLiteral("Delete %lld selected items");
    QString m_pasteLabelFormat = QStringLiteral("Paste %lld selected items");
    QString m_copyTooltip = QStringLiteral("Copy selected items to clipboard");
    QString m_copyHint = QStringLiteral("Copies all selected items to clipboard");
    QString m_deleteTooltip = QStringLiteral("Delete selected items");
    QString m_deleteHint = QStringLiteral("Permanently deletes selected items from history");
    QString m_pasteTooltip = QStringLiteral("Paste all selected items (Return)");
    QString m_pasteHint = QStringLiteral("Inserts all selected items into active application");
    QString m_selectAllLabelText = QStringLiteral("Select all items");
    QString m_deselectAllLabelText = QStringLiteral("Deselect all items");
    QString m_selectAllHint = QStringLiteral("Toggles selection for all items in the list");
    QString m_doneTooltip = QStringLiteral("Done / Exit Selection Mode (Esc)");
    QString m_doneLabel = QStringLiteral("Done, exit selection mode");
    QString m_doneHint = QStringLiteral("Clears current selection and closes action bar");
};

} // namespace pastrelo
