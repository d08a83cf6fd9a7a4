#pragma once

// The settings window's root view rendered offscreen on private settings, with helpers to find
// named items, click them, choose in menus and keep screenshots.
#include "App/RootViews.h"
#include "Features/QmlModule.h"
#include "Features/Settings/SettingsPaneModel.h"
#include "Platform/UserDefaults.h"
#include "Repositories/SettingsRepository.h"
#include "support/TestSupport.h"
#include "support/ViewTestSupport.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pastrelo::test {

// Kept beside the build, to be looked at.
inline void saveScreenshot(const QImage& image, const QString& name)
{
    EXPECT_TRUE(image.save(artifactPath(name), "PNG"));
}

class SettingsViewTest : public ::testing::Test {
protected:
    // The clipboard store the window is given; none unless a test needs one.
    virtual QObject* viewStore() { return nullptr; }

    void SetUp() override
    {
        UserDefaults::resetStandard(test::makeTempDir(QStringLiteral("view")) + QStringLiteral("/defaults.json"));
        QmlModule::install(engine);
        view = std::make_unique<QQuickView>(&engine, nullptr);
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(750, 600);
        view->setInitialProperties({{QStringLiteral("store"), QVariant::fromValue(viewStore())}});
        view->setSource(RootViews::settings());
        ASSERT_EQ(view->status(), QQuickView::Ready) << qPrintable(view->errors().value(0).toString());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        UserDefaults::resetStandard(QString());
    }

    QQuickItem* item(const QString& name) const { return findItem(view->rootObject(), name); }
    QQuickItem* pane() const { return item(QStringLiteral("pane"))->property("item").value<QQuickItem*>(); }
    SettingsPaneModel* paneModel() const { return pane()->property("paneModel").value<SettingsPaneModel*>(); }
    QPoint centre(const QString& name) const
    {
        QQuickItem* target = item(name);
        EXPECT_NE(target, nullptr) << qPrintable(name);
        return target ? target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint() : QPoint();
    }
    void click(const QString& name) { QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre(name)); }
    void choose(const QString& picker, int index)
    {
        QQuickItem* menu = item(picker);
        ASSERT_NE(menu, nullptr) << qPrintable(picker);
        QMetaObject::invokeMethod(menu, "activated", Q_ARG(int, index));
    }
    QImage rendered()
    {
        QTest::qWait(300); // switches animate
        return view->grabWindow();
    }
    static AppSettings stored() { return SettingsRepository::shared().load(); }

    QQmlEngine engine;
    std::unique_ptr<QQuickView> view;
};

struct RowText {
    const char* name;
    const char* title;
    const char* subtitle;
    bool divider;
};

inline void expectRows(const SettingsViewTest& test, QQuickItem* pane, const std::vector<RowText>& rows)
{
    (void)test;
    double lastY = -1;
    for (const RowText& row : rows) {
        SCOPED_TRACE(row.name);
        QQuickItem* found = findItem(pane, QLatin1String(row.name));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->property("title").toString(), QString::fromUtf8(row.title));
        EXPECT_EQ(found->property("subtitle").toString(), QString::fromUtf8(row.subtitle));
        EXPECT_EQ(found->property("showDivider").toBool(), row.divider);
        const double y = found->mapToScene(QPointF(0, 0)).y();
        EXPECT_GT(y, lastY) << "rows in order";
        lastY = y;
    }
}

} // namespace pastrelo::test
