#pragma once

#include "SettingsTab.h"

#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// The settings window's root: the sidebar's entries and the pane chosen in it. A new window
// starts at General; the choice lives as long as the window's root view.
class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QString selectedTitle READ selectedTitle NOTIFY selectedTabChanged)
    Q_PROPERTY(QUrl paneSource READ paneSource NOTIFY selectedTabChanged)
    Q_PROPERTY(QString heading READ heading CONSTANT)
    Q_PROPERTY(QString symbolFontFamily READ symbolFontFamily CONSTANT)

public:
    explicit SettingsViewModel(QObject* parent = nullptr);

    // One map per pane in sidebar order: title, iconName, glyph (the symbol as text), iconColor.
    QVariantList tabs() const;

    int selectedTab() const { return static_cast<int>(m_selected); }
    // An index outside the sidebar is ignored.
    void setSelectedTab(int index);
    SettingsTab selected() const { return m_selected; }
    void select(SettingsTab tab);
    // Arrow keys in the sidebar: one entry up or down, stopping at either end.
    Q_INVOKABLE void moveSelection(int delta);

    QString selectedTitle() const { return rawValue(m_selected); }
    QUrl paneSource() const { return pastrelo::paneSource(m_selected); }
    QString heading() const;
    static QString symbolFontFamily() { return QStringLiteral("Material Icons"); }

Q_SIGNALS:
    void selectedTabChanged();

private:
    SettingsTab m_selected = SettingsTab::general;
};

} // namespace pastrelo
