#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>
#include <vector>

namespace pastrelo {

// Names of the notifications that parts of the program post to each other.
namespace Notifications {
inline const QString windowWillOpen = QStringLiteral("pastreloWindowWillOpen");
inline const QString windowSizeChanged = QStringLiteral("pastreloWindowSizeChanged");
inline const QString showInMenuBarChanged = QStringLiteral("pastreloShowInMenuBarChanged");
inline const QString themeChanged = QStringLiteral("pastreloThemeChanged");
inline const QString interfaceStyleChanged = QStringLiteral("pastreloInterfaceStyleChanged");
inline const QString hotkeyFired = QStringLiteral("com.pastrelo.hotkeyFired");
inline const QString captureHotkeyFired = QStringLiteral("com.pastrelo.captureHotkeyFired");
inline const QString captureImageOnlyHotkeyFired = QStringLiteral("com.pastrelo.captureImageOnlyHotkeyFired");
inline const QString willWriteToPasteboard = QStringLiteral("Pastrelo.willWriteToPasteboard");
inline const QString didWriteToPasteboard = QStringLiteral("Pastrelo.didWriteToPasteboard");
} // namespace Notifications

struct Notification {
    QString name;
    QVariantMap userInfo;
};

// Named notifications with no sender object. A post on the main thread reaches every observer
// before it returns; a post from another thread is carried to the main thread first.
// An observer added with a context object is removed when that object is destroyed.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using Token = std::uint64_t;

    static NotificationCenter& defaultCenter();

    Token addObserver(const QString& name, QObject* context, Handler handler);
    void removeObserver(Token token);
    void post(const QString& name, const QVariantMap& userInfo = {});

    std::size_t observerCount(const QString& name) const;

private:
    struct Observer {
        Token token;
        QString name;
        bool hasContext;
        QPointer<QObject> context;
        Handler handler;
    };
    void deliver(const Notification& notification);

    std::vector<Observer> m_observers;
    Token m_nextToken = 1;
};

} // namespace pastrelo
