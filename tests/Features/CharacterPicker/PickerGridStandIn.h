#pragma once

#include "Features/CharacterPicker/CharacterPickerModel.h"
#include "Features/QmlModule.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>

#include <memory>

namespace pastrelo::test {

// PickerGridStandIn.qml over a picker model, in a view of its own (not yet shown); null when
// the QML does not load.
inline std::unique_ptr<QQuickView> makePickerGrid(CharacterPickerModel& picker)
{
    auto view = std::make_unique<QQuickView>();
    QmlModule::install(*view->engine());
    view->setInitialProperties({{QStringLiteral("picker"), QVariant::fromValue<QObject*>(&picker)}});
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->setSource(QUrl::fromLocalFile(QStringLiteral(PASTRELO_SOURCE_DIR)
                                        + QStringLiteral("/tests/Features/CharacterPicker/PickerGridStandIn.qml")));
    if (view->status() != QQuickView::Ready)
        return nullptr;
    view->resize(320, 240);
    return view;
}

// The centre of one grid cell, in the view's coordinates; (-1, -1) when it is not made.
inline QPointF cellCentre(QQuickView& view, int index)
{
    auto* grid = view.rootObject()->findChild<QQuickItem*>(QStringLiteral("grid"));
    QQuickItem* cell = nullptr;
    if (grid)
        QMetaObject::invokeMethod(grid, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, cell), Q_ARG(int, index));
    if (!cell)
        return {-1, -1};
    return cell->mapToScene(QPointF(cell->width() / 2, cell->height() / 2));
}

// Where a test's screenshots go, to be looked at after the run.
inline QString screenshotPath(const QString& name)
{
    const QString folder = QStringLiteral(PASTRELO_BINARY_DIR) + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

} // namespace pastrelo::test
