#include "MainPanelViewModel.h"

#include "ClipboardHistoryViewModel.h"
#include "PanelTabBarModel.h"

#include "Platform/NotificationCenter.h"
#include "Repositories/SettingsRepository.h"

namespace pastrelo {

MainPanelViewModel::MainPanelViewModel(QObject* parent)
    : QObject(parent)
    , m_tabBar(new PanelTabBarModel(this))
    , m_appTheme(SettingsRepository::shared().load().theme)
{
    connect(m_tabBar, &PanelTabBarModel::selectedTabChanged, this, &MainPanelViewModel::selectedTabChanged);
    NotificationCenter& center = NotificationCenter::defaultCenter();
    center.addObserver(Notifications::themeChanged, this, [this](const Notification&) { reloadTheme(); });
    center.addObserver(Notifications::windowWillOpen, this, [this](const Notification&) { windowWillOpen(); });
}

MainPanelViewModel::~MainPanelViewModel() = default;

int MainPanelViewModel::selectedTab() const
{
    return m_tabBar->selectedRow();
}

void MainPanelViewModel::setSelectedTab(int row)
{
    m_tabBar->setSelectedRow(row);
}

PanelTab MainPanelViewModel::currentTab() const
{
    return m_tabBar->selectedTab();
}

QString MainPanelViewModel::selectedTabKey() const
{
    return key(currentTab());
}

void MainPanelViewModel::setHistoryViewModel(ClipboardHistoryViewModel* model)
{
    if (model == m_historyViewModel)
        return;
    m_historyViewModel = model;
    Q_EMIT historyViewModelChanged();
}

void MainPanelViewModel::viewAppeared()
{
    windowWillOpen();
}

void MainPanelViewModel::windowWillOpen()
{
    if (m_historyViewModel)
        m_historyViewModel->clearSelection();
    Q_EMIT entranceRequested();
}

void MainPanelViewModel::reloadTheme()
{
    const AppTheme theme = SettingsRepository::shared().load().theme;
    if (theme == m_appTheme)
        return;
    m_appTheme = theme;
    Q_EMIT appThemeChanged();
}

} // namespace pastrelo
