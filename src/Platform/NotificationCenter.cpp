#include "NotificationCenter.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace pastrelo {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, QObject* context, Handler handler)
{
    const Token token = m_nextToken++;
    m_observers.push_back(Observer{token, name, context != nullptr, QPointer<QObject>(context), std::move(handler)});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::erase_if(m_observers, [token](const Observer& o) { return o.token == token; });
}

std::size_t NotificationCenter::observerCount(const QString& name) const
{
    return static_cast<std::size_t>(std::count_if(m_observers.begin(), m_observers.end(), [&](const Observer& o) {
        return o.name == name && (!o.hasContext || o.context);
    }));
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo)
{
    Notification notification{name, userInfo};
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        QMetaObject::invokeMethod(app, [this, notification] { deliver(notification); }, Qt::QueuedConnection);
        return;
    }
    deliver(notification);
}

void NotificationCenter::deliver(const Notification& notification)
{
    std::erase_if(m_observers, [](const Observer& o) { return o.hasContext && !o.context; });
    // Observers may add or remove observers while being called: call a snapshot of the tokens,
    // skipping any that were removed meanwhile.
    std::vector<Token> tokens;
    for (const Observer& o : m_observers) {
        if (o.name == notification.name)
            tokens.push_back(o.token);
    }
    for (Token token : tokens) {
        auto it = std::find_if(m_observers.begin(), m_observers.end(), [token](const Observer& o) { return o.token == token; });
        if (it == m_observers.end() || (it->hasContext && !it->context))
            continue;
        Handler handler = it->handler; // the vector may change during the call
        handler(notification);
    }
}

} // namespace pastrelo
