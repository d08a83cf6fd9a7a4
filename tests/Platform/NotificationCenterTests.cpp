#include "Platform/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace pastrelo;

TEST(NotificationCenter, DeliversSynchronouslyToObserversOfThatName)
{
    NotificationCenter center;
    QStringList seen;
    center.addObserver(Notifications::willWriteToPasteboard, nullptr, [&](const Notification& n) { seen << n.name; });
    center.addObserver(Notifications::didWriteToPasteboard, nullptr, [&](const Notification& n) { seen << n.name; });
    center.post(Notifications::willWriteToPasteboard);
    EXPECT_EQ(seen, QStringList{Notifications::willWriteToPasteboard});
}

TEST(NotificationCenter, RemovedAndDestroyedObserversAreNotCalled)
{
    NotificationCenter center;
    int calls = 0;
    const auto token = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { ++calls; });
    auto context = std::make_unique<QObject>();
    center.addObserver(QStringLiteral("n"), context.get(), [&](const Notification&) { calls += 10; });
    center.post(QStringLiteral("n"));
    EXPECT_EQ(calls, 11);
    center.removeObserver(token);
    context.reset();
    center.post(QStringLiteral("n"));
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(center.observerCount(QStringLiteral("n")), 0u);
}

TEST(NotificationCenter, ObserverMayRemoveAnotherDuringDelivery)
{
    NotificationCenter center;
    int secondCalls = 0;
    NotificationCenter::Token second = 0;
    center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { center.removeObserver(second); });
    second = center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { ++secondCalls; });
    center.post(QStringLiteral("n"));
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, PostFromWorkerThreadArrivesOnMainThread)
{
    NotificationCenter center;
    QThread* deliveredOn = nullptr;
    center.addObserver(QStringLiteral("n"), nullptr, [&](const Notification&) { deliveredOn = QThread::currentThread(); });
    std::unique_ptr<QThread> worker(QThread::create([&] { center.post(QStringLiteral("n")); }));
    worker->start();
    worker->wait();
    EXPECT_EQ(deliveredOn, nullptr);
    ASSERT_TRUE(test::waitUntil([&] { return deliveredOn != nullptr; }));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
}
