#pragma once

#include "HistoryTestSupport.h"

#include "App/RootViews.h"
#include "support/ViewTestSupport.h"

#include <QQuickItem>

namespace pastrelo::test {

// The history tab inside the whole panel, drawn offscreen over the store fixture. The panel makes
// its own history view model; the fixture's is left to the tests that want it.
class HistoryPanelTest : public HistoryTest {
protected:
    // The panel over the store, settled for `settleMs`; `model` is the panel's history view model.
    void loadPanel(int settleMs)
    {
        ASSERT_TRUE(harness.load(RootViews::mainPanel(), {{QStringLiteral("store"), QVariant::fromValue(store.get())}}));
        ViewHarness::settle(settleMs);
        model = qvariant_cast<ClipboardHistoryViewModel*>(harness.root()->property("historyViewModel"));
        ASSERT_NE(model, nullptr);
    }
    // Visible and not faded out.
    bool shows(const char* name) const
    {
        const QQuickItem* found = harness.item(QString::fromUtf8(name));
        return found && found->isVisible() && found->opacity() > 0.5;
    }
    // The card the list draws for an item; null when it draws none.
    QQuickItem* cardOf(const QUuid& item) const
    {
        QQuickItem* list = harness.item(QStringLiteral("historyList"));
        const auto* content = list ? qvariant_cast<QQuickItem*>(list->property("contentItem")) : nullptr;
        if (!content)
            return nullptr;
        for (QQuickItem* child : content->childItems()) {
            if (child->objectName().startsWith(QLatin1String("historyCard_")) && child->isVisible()
                && child->property("itemId").toString() == uuidString(item))
                return child;
        }
        return nullptr;
    }

    mutable ViewHarness harness{QSize(420, 560)};
    ClipboardHistoryViewModel* model = nullptr;
};

} // namespace pastrelo::test
