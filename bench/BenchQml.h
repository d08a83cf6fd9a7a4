#pragma once

#include "Features/QmlModule.h"

#include <QCoreApplication>
#include <QQmlEngine>

namespace pastrelo::bench {

// One engine with the program's QML module for a benchmark's views, living as long as the
// application.
inline QQmlEngine& qmlEngine()
{
    static QQmlEngine* instance = [] {
        auto* created = new QQmlEngine(qApp);
        QmlModule::install(*created);
        return created;
    }();
    return *instance;
}

} // namespace pastrelo::bench
