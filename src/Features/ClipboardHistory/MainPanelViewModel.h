#pragma once

#include "ClipboardHistoryViewModel.h"
#include "PanelTab.h"
#include "PanelTabBarModel.h"

#include "Core/DesignSystem/Appearance.h"
#include "Models/AppSettingsEnums.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace pastrelo {

// The panel root's state, built once with the panel and kept for the whole run: the selected tab
// (in the tab bar's model, so it survives hiding), the theme the panel is drawn in, and the
// entrance that each opening replays. It answers "pastreloWindowWillOpen" (clear the history
// tab's selection, then replay the entrance) and "pastreloThemeChanged" (read the theme again).
class MainPanelViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(pastrelo::PanelTabBarModel* tabBar READ tabBar CONSTANT)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QString selectedTabKey READ selectedTabKey NOTIFY selectedTabChanged)
    Q_PROPERTY(pastrelo::ClipboardHistoryViewModel* historyViewModel READ historyViewModel WRITE setHistoryViewModel NOTIFY historyViewModelChanged)
    Q_PROPERTY(QString appTheme READ appThemeRawValue NOTIFY appThemeChanged)
    Q_PROPERTY(pastrelo::Appearance::Scheme colorScheme READ colorScheme NOTIFY appThemeChanged)
public:
    explicit MainPanelViewModel(QObject* parent = nullptr);
    ~MainPanelViewModel() override;

    PanelTabBarModel* tabBar() const { return m_tabBar; }
    int selectedTab() const;
    void setSelectedTab(int row);
    PanelTab currentTab() const;
    QString selectedTabKey() const;

    ClipboardHistoryViewModel* historyViewModel() const { return m_historyViewModel; }
    void setHistoryViewModel(ClipboardHistoryViewModel* model);

    AppTheme appTheme() const { return m_appTheme; }
    QString appThemeRawValue() const { return rawValue(m_appTheme); }
    Appearance::Scheme colorScheme() const { return Appearance::preferredScheme(m_appTheme); }

    // The view is on screen for the first time; it opens like at every opening.
    Q_INVOKABLE void viewAppeared();
    // What each "pastreloWindowWillOpen" runs.
    void windowWillOpen();
    // What "pastreloThemeChanged" runs.
    void reloadTheme();

Q_SIGNALS:
    void selectedTabChanged();
    void historyViewModelChanged();
    void appThemeChanged();
    // Start the entrance again from the hidden state.
    void entranceRequested();

private:
    PanelTabBarModel* m_tabBar;
    QPointer<ClipboardHistoryViewModel> m_historyViewModel;
    AppTheme m_appTheme = AppTheme::system;
};

} // namespace pastrelo
