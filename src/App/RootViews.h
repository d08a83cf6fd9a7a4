#pragma once

#include <QString>
#include <QUrl>

// The QML root view of each window, where the views of the panel, the settings and the
// onboarding plug in. Each root receives its inputs as required properties:
//   main panel:  store      (the ClipboardStore)
//   settings:    store      (the ClipboardStore)
//   onboarding:  viewModel  (the OnboardingViewModel)
namespace pastrelo::RootViews {

inline QUrl mainPanel() { return QUrl(QStringLiteral("qrc:/Pastrelo/Features/ClipboardHistory/MainPanelView.qml")); }
inline QUrl settings() { return QUrl(QStringLiteral("qrc:/Pastrelo/Features/Settings/SettingsView.qml")); }
inline QUrl onboarding() { return QUrl(QStringLiteral("qrc:/Pastrelo/Features/Onboarding/qml/OnboardingView.qml")); }

} // namespace pastrelo::RootViews
