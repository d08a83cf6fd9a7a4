#pragma once

#include "HostWindowWatch.h"
#include "SettingsPaneModel.h"

#include <QStringList>

#include <functional>

namespace pastrelo {

// The Appearance pane: the panel's theme, shape and size. Every change is saved and announced
// ("pastreloThemeChanged", "pastreloWindowSizeChanged"), and the panel shown beside the settings
// window while the pane is on screen follows it. The pane reads the stored record again on
// every size announcement, its own included. The preview also comes back whenever the settings
// window is shown again on this pane.
class AppearanceSettingsModel : public SettingsPaneModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList themeChoices READ themeChoices CONSTANT)
    Q_PROPERTY(int themeIndex READ themeIndex NOTIFY settingsChanged)
    Q_PROPERTY(QStringList shapeChoices READ shapeChoices CONSTANT)
    Q_PROPERTY(int shapeIndex READ shapeIndex NOTIFY settingsChanged)
    Q_PROPERTY(double windowScale READ windowScale NOTIFY settingsChanged)
    Q_PROPERTY(double minimumScale READ minimumScale CONSTANT)
    Q_PROPERTY(double maximumScale READ maximumScale CONSTANT)
    Q_PROPERTY(double scaleStep READ scaleStep CONSTANT)
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY settingsChanged)
    // The settings window the pane is shown in.
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    struct Services {
        std::function<void()> showPreview;
        std::function<void()> stopPreview;
        static Services system();
    };

    static constexpr double minimumScale() { return 0.8; }
    static constexpr double maximumScale() { return 1.35; }
    static constexpr double scaleStep() { return 0.05; }

    explicit AppearanceSettingsModel(QObject* parent = nullptr);
    AppearanceSettingsModel(Services services, QObject* parent = nullptr);

    static QStringList themeChoices();
    int themeIndex() const;
    Q_INVOKABLE void chooseTheme(int index);
    void setTheme(AppTheme theme);

    static QStringList shapeChoices();
    int shapeIndex() const;
    Q_INVOKABLE void chooseShape(int index);
    void setWindowShape(WindowShape shape);

    double windowScale() const { return settings().windowScale; }
    // The slider, moved by the user: its value on the hundredths, then kept within the range.
    Q_INVOKABLE void moveScale(double sliderValue);
    // The minus and plus buttons: 0.05 down or up on the hundredths, within the range.
    Q_INVOKABLE void stepDown();
    Q_INVOKABLE void stepUp();

    // "100% • 420 × 560 px": the scale in per cent and the panel size it gives.
    QString sizeText() const;
    static QString sizeText(WindowShape shape, double scale);

    // The pane is on screen: the preview shows. It ends when the pane is closed or its window
    // hidden, and shows again when the window comes back.
    Q_INVOKABLE void appeared();
    QWindow* window() const { return m_window.window(); }
    void setWindow(QWindow* window);

Q_SIGNALS:
    void windowChanged();

private:
    void setWindowScale(double scale);
    void reload();
    void followWindow();
    void stopPreview();

    Services m_services;
    bool m_previewShown = false;
    HostWindowWatch m_window{this, [this] { followWindow(); }};
};

} // namespace pastrelo
