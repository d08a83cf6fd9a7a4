#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "FavoritesViewModel.h"

namespace pastrelo {

// What the favourites tab's batch bar shows: the count, the texts and symbols of its buttons
// and which of them act. It keeps no state; its buttons run the tab's own operations.
class FavoritesBatchActionBarModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pastrelo::FavoritesViewModel* viewModel READ viewModel WRITE setViewModel NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString countText READ countText NOTIFY changed)
    Q_PROPERTY(QString countTooltip READ countTooltip NOTIFY changed)
    Q_PROPERTY(bool allSelected READ allSelected NOTIFY changed)
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY changed)
    Q_PROPERTY(QString selectAllSymbol READ selectAllSymbol NOTIFY changed)
    Q_PROPERTY(QString selectAllTooltip READ selectAllTooltip NOTIFY changed)
    Q_PROPERTY(QString selectAllAccessibleName READ selectAllAccessibleName NOTIFY changed)
    Q_PROPERTY(QString selectAllAccessibleHint READ selectAllAccessibleHint CONSTANT)
    Q_PROPERTY(QString copyTooltip READ copyTooltip CONSTANT)
    Q_PROPERTY(QString copyAccessibleName READ copyAccessibleName NOTIFY changed)
    Q_PROPERTY(QString copyAccessibleHint READ copyAccessibleHint CONSTANT)
    Q_PROPERTY(QString deleteTooltip READ deleteTooltip CONSTANT)
    Q_PROPERTY(QString deleteAccessibleName READ deleteAccessibleName NOTIFY changed)
    Q_PROPERTY(QString deleteAccessibleHint READ deleteAccessibleHint CONSTANT)
    Q_PROPERTY(QString pasteTooltip READ pasteTooltip CONSTANT)
    Q_PROPERTY(QString pasteAccessibleName READ pasteAccessibleName NOTIFY changed)
    Q_PROPERTY(QString pasteAccessibleHint READ pasteAccessibleHint CONSTANT)
    Q_PROPERTY(QString doneTooltip READ doneTooltip CONSTANT)
    Q_PROPERTY(QString doneAccessibleName READ doneAccessibleName CONSTANT)
    Q_PROPERTY(QString doneAccessibleHint READ doneAccessibleHint CONSTANT)
    // Drawn while disabled; 1 otherwise.
    Q_PROPERTY(double disabledOpacity MEMBER disabledOpacityValue CONSTANT)

public:
    static constexpr double disabledOpacityValue = 0.4;

    explicit FavoritesBatchActionBarModel(QObject* parent = nullptr);

    FavoritesViewModel* viewModel() const { return m_viewModel; }
    void setViewModel(FavoritesViewModel* viewModel);

    // The selected ids, listed or not.
    int count() const;
    QString countText() const;
    QString countTooltip() const;
    bool allSelected() const;
    // Copy, Delete and Paste act while anything is selected.
    bool actionsEnabled() const { return count() > 0; }
    QString selectAllSymbol() const;
    QString selectAllTooltip() const;
    QString selectAllAccessibleName() const;
    static QString selectAllAccessibleHint();
    static QString copyTooltip();
    QString copyAccessibleName() const;
    static QString copyAccessibleHint();
    static QString deleteTooltip();
    QString deleteAccessibleName() const;
    static QString deleteAccessibleHint();
    static QString pasteTooltip();
    QString pasteAccessibleName() const;
    static QString pasteAccessibleHint();
    static QString doneTooltip();
    static QString doneAccessibleName();
    static QString doneAccessibleHint();

    Q_INVOKABLE void toggleSelectAll();
    Q_INVOKABLE void copy();
    Q_INVOKABLE void deleteSelected();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void done();

Q_SIGNALS:
    void changed();

private:
    QPointer<FavoritesViewModel> m_viewModel;
    QMetaObject::Connection m_selection;
    QMetaObject::Connection m_derived;
};

} // namespace pastrelo
