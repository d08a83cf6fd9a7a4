#pragma once

// Helpers for tests that render QML views (they link the interface library).

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QString>

namespace pastrelo::test {

// An item by object name, searched through the visual tree (items a Repeater makes have no
// object parent); null when there is none.
inline QQuickItem* findItem(QQuickItem* item, const QString& name)
{
    if (!item || item->objectName() == name)
        return item;
    const QList<QQuickItem*> children = item->childItems();
    for (QQuickItem* child : children) {
        if (QQuickItem* found = findItem(child, name))
            return found;
    }
    return nullptr;
}

// Where a picture of the run is kept beside the build, to be looked at.
inline QString artifactPath(const QString& name)
{
    const QString folder = QStringLiteral(PASTRELO_BINARY_DIR) + QStringLiteral("/artifacts");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

} // namespace pastrelo::test
