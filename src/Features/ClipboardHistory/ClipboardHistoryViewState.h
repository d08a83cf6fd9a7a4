#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

class BatchActionBarModel;
class ClipboardHistoryViewModel;

// The history tab's own rules, apart from its drawing: list or placeholder, the header's
// buttons and texts, Escape and Return, the card's plain click, the reset at each panel
// opening and the row density read from the settings. Lives as long as the tab's view;
// the lasting state is the view model's. Main thread only.
class ClipboardHistoryViewState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pastrelo::ClipboardHistoryViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY viewModelChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(bool showsList READ showsList NOTIFY contentChanged)
    Q_PROPERTY(bool showsNoResults READ showsNoResults NOTIFY contentChanged)
    Q_PROPERTY(QString interfaceStyle READ interfaceStyle NOTIFY interfaceStyleChanged)
    Q_PROPERTY(pastrelo::BatchActionBarModel* batchBar READ batchBar CONSTANT)
    Q_PROPERTY(int listBottomPadding READ listBottomPadding NOTIFY selectionChanged)
    Q_PROPERTY(QString selectButtonText READ selectButtonText NOTIFY selectionChanged)
    Q_PROPERTY(QString selectButtonSymbol READ selectButtonSymbol NOTIFY selectionChanged)
    Q_PROPERTY(QString selectButtonTooltip READ selectButtonTooltip NOTIFY selectionChanged)
    Q_PROPERTY(QString selectButtonLabel READ selectButtonLabel NOTIFY selectionChanged)
    Q_PROPERTY(QString selectButtonHint READ selectButtonHint NOTIFY selectionChanged)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY contentChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY contentChanged)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY contentChanged)

public:
    // What stands below the header.
    enum class Content { list, noResults, empty };
    Q_ENUM(Content)

    // What an Escape did.
    enum class EscapeResult { closedActionRow, clearedSelection };
    Q_ENUM(EscapeResult)

    static constexpr int batchBarClearance = 58;

    explicit ClipboardHistoryViewState(QObject* parent = nullptr);
    ~ClipboardHistoryViewState() override;

    ClipboardHistoryViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(ClipboardHistoryViewModel* model);

    Content content() const { return m_content; }
    bool showsList() const { return m_content == Content::list; }
    bool showsNoResults() const { return m_content == Content::noResults; }
    QString interfaceStyle() const { return m_interfaceStyle; }
    BatchActionBarModel* batchBar() const { return m_batchBar; }
    int listBottomPadding() const;

    QString selectButtonText() const;
    QString selectButtonSymbol() const;
    QString selectButtonTooltip() const;
    QString selectButtonLabel() const;
    QString selectButtonHint() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    QString emptySymbol() const;

    // Escape undoes one level: the open action row, else the selection (and its mode).
    Q_INVOKABLE pastrelo::ClipboardHistoryViewState::EscapeResult escape();
    // Return pastes the selection while the batch bar is shown with something selected;
    // false when it did nothing.
    Q_INVOKABLE bool returnPressed();
    // Select / Done.
    Q_INVOKABLE void selectButtonClicked();
    Q_INVOKABLE void clearAllClicked();
    // A card's plain click: closes an open action row, or else pastes the card's item.
    Q_INVOKABLE void cardClicked(const QString& id);
    // The item's id as text, for a card's callbacks.
    Q_INVOKABLE static QString idOf(const QVariant& item);
    // The view is leaving (another tab was chosen).
    Q_INVOKABLE void viewDisappeared();
    // What each panel opening does while the tab is installed.
    void windowWillOpen();

Q_SIGNALS:
    void viewModelChanged();
    void contentChanged();
    void interfaceStyleChanged();
    void selectionChanged();

private:
    // The displayed list is the store's: a new store brings a new one.
    void followList();
    void updateContent();
    void updateBatchBar();
    void reloadInterfaceStyle();
    bool isSelectionMode() const;

    QPointer<ClipboardHistoryViewModel> m_viewModel;
    BatchActionBarModel* m_batchBar = nullptr;
    Content m_content = Content::empty;
    QString m_interfaceStyle;
    QList<QMetaObject::Connection> m_connections;
    QMetaObject::Connection m_listConnection;
    QMetaObject::Connection m_loadingConnection;
    QMetaObject::Connection m_completenessConnection;
};

} // namespace pastrelo
