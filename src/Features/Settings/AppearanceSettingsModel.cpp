#include "AppearanceSettingsModel.h"

#include "AppearancePreview.h"

#include "Platform/NotificationCenter.h"
#include "Repositories/SettingsRepository.h"

#include <algorithm>
#include <cmath>

namespace pastrelo {
namespace {

// Halves away from zero, as the readout and the steps round.
double onHundredths(double value)
{
    return std::round(value * 100.0) / 100.0;
}

void postWindowSizeChanged()
{
    NotificationCenter::defaultCenter().post(Notifications::windowSizeChanged);
}

} // namespace

AppearanceSettingsModel::Services AppearanceSettingsModel::Services::system()
{
    return Services{[] { AppearancePreview::show(); }, [] { AppearancePreview::stop(); }};
}

AppearanceSettingsModel::AppearanceSettingsModel(QObject* parent)
    : AppearanceSettingsModel(Services::system(), parent)
{
}

AppearanceSettingsModel::AppearanceSettingsModel(Services services, QObject* parent)
    : SettingsPaneModel(parent)
    , m_services(std::move(services))
{
    NotificationCenter::defaultCenter().addObserver(Notifications::windowSizeChanged, this,
                                                    [this](const Notification&) { reload(); });
    connect(this, &SettingsPaneModel::closedChanged, this, &AppearanceSettingsModel::stopPreview);
}

void AppearanceSettingsModel::stopPreview()
{
    if (!m_previewShown)
        return;
    m_previewShown = false;
    if (m_services.stopPreview)
        m_services.stopPreview();
}

QStringList AppearanceSettingsModel::themeChoices()
{
    QStringList texts;
    for (AppTheme theme : allAppThemes)
        texts.append(rawValue(theme));
    return texts;
}

int AppearanceSettingsModel::themeIndex() const
{
    return choiceIndex(allAppThemes, settings().theme);
}

void AppearanceSettingsModel::chooseTheme(int index)
{
    if (const std::optional<AppTheme> theme = choiceAt(allAppThemes, index))
        setTheme(*theme);
}

void AppearanceSettingsModel::setTheme(AppTheme theme)
{
    change(&AppSettings::theme, theme, [] { NotificationCenter::defaultCenter().post(Notifications::themeChanged); });
}

QStringList AppearanceSettingsModel::shapeChoices()
{
    QStringList texts;
    for (WindowShape shape : allWindowShapes)
        texts.append(label(shape));
    return texts;
}

int AppearanceSettingsModel::shapeIndex() const
{
    return choiceIndex(allWindowShapes, settings().windowShape);
}

void AppearanceSettingsModel::chooseShape(int index)
{
    if (const std::optional<WindowShape> shape = choiceAt(allWindowShapes, index))
        setWindowShape(*shape);
}

void AppearanceSettingsModel::setWindowShape(WindowShape shape)
{
    change(&AppSettings::windowShape, shape, postWindowSizeChanged);
}

void AppearanceSettingsModel::moveScale(double sliderValue)
{
    if (!std::isfinite(sliderValue))
        return;
    // The slider adds steps of 0.05 in floating point (0.8 + 11 steps is 1.3500000000000005):
    // on the hundredths first, or its last stop would count as out of range.
    setWindowScale(std::clamp(onHundredths(sliderValue), minimumScale(), maximumScale()));
}

void AppearanceSettingsModel::stepDown()
{
    setWindowScale(std::max(onHundredths(windowScale() - scaleStep()), minimumScale()));
}

void AppearanceSettingsModel::stepUp()
{
    setWindowScale(std::min(onHundredths(windowScale() + scaleStep()), maximumScale()));
}

void AppearanceSettingsModel::setWindowScale(double scale)
{
    change(&AppSettings::windowScale, scale, postWindowSizeChanged);
}

QString AppearanceSettingsModel::sizeText() const
{
    return sizeText(settings().windowShape, settings().windowScale);
}

QString AppearanceSettingsModel::sizeText(WindowShape shape, double scale)
{
    const QSize size = dimensions(shape, scale);
    return QStringLiteral("%1% • %2 × %3 px")
        .arg(std::lround(scale * 100.0))
        .arg(size.width())
        .arg(size.height());
}

void AppearanceSettingsModel::appeared()
{
    if (isClosed() || m_previewShown)
        return;
    m_previewShown = true;
    if (m_services.showPreview)
        m_services.showPreview();
}

void AppearanceSettingsModel::setWindow(QWindow* window)
{
    if (m_window.set(window))
        Q_EMIT windowChanged();
}

void AppearanceSettingsModel::followWindow()
{
    // Opening the panel hides the settings window (and ends the preview); "Settings..." shows
    // it again on this pane.
    if (!m_window.window())
        return;
    if (m_window.isShown())
        appeared();
    else
        stopPreview();
}

void AppearanceSettingsModel::reload()
{
    if (isClosed())
        return;
    mutableSettings() = SettingsRepository::shared().load();
    Q_EMIT settingsChanged();
}

} // namespace pastrelo
