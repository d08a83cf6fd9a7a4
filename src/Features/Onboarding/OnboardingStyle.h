#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// The onboarding's own type and symbols: the system font in its monospaced, serif and default
// designs, and the icon font's glyph for each symbol name the slides use.
class OnboardingStyle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString monospacedFamily READ monospacedFamily CONSTANT)
    Q_PROPERTY(QString serifFamily READ serifFamily CONSTANT)
    Q_PROPERTY(QString defaultFamily READ defaultFamily CONSTANT)
    Q_PROPERTY(QString symbolFamily READ symbolFamily CONSTANT)

public:
    explicit OnboardingStyle(QObject* parent = nullptr);

    static QString monospacedFamily();
    static QString serifFamily();
    static QString defaultFamily();
    static QString symbolFamily();

    // The glyph of a symbol name ("arrow.right"); empty for a name not in the table.
    Q_INVOKABLE static QString symbol(const QString& name);
    static QStringList symbolNames();
};

} // namespace pastrelo
