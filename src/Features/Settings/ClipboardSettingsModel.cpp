#include "ClipboardSettingsModel.h"

namespace pastrelo {

ClipboardSettingsModel::ClipboardSettingsModel(QObject* parent)
    : SettingsPaneModel(parent)
{
}

void ClipboardSettingsModel::setHistoryLimit(qint64 limit)
{
    change(&AppSettings::historyLimit, std::int64_t{limit});
}

QString ClipboardSettingsModel::historyLimitText(std::int64_t limit)
{
    if (limit == 0)
        return tr("Unlimited items");
    return tr("%1 items").arg(limit);
}

QStringList ClipboardSettingsModel::historyLimitChoices()
{
    QStringList texts;
    for (std::int64_t limit : limits)
        texts.append(historyLimitText(limit));
    return texts;
}

int ClipboardSettingsModel::historyLimitIndex() const
{
    return choiceIndex(limits, settings().historyLimit);
}

void ClipboardSettingsModel::chooseHistoryLimit(int index)
{
    if (const std::optional<std::int64_t> limit = choiceAt(limits, index))
        setHistoryLimit(*limit);
}

void ClipboardSettingsModel::setSaveText(bool save)
{
    change(&AppSettings::saveText, save);
}

void ClipboardSettingsModel::setSaveImages(bool save)
{
    change(&AppSettings::saveImages, save);
}

void ClipboardSettingsModel::setSaveFiles(bool save)
{
    change(&AppSettings::saveFiles, save);
}

void ClipboardSettingsModel::setFileStorageMode(FileStorageMode mode)
{
    change(&AppSettings::fileStorageMode, mode);
}

QStringList ClipboardSettingsModel::fileStorageModeChoices()
{
    QStringList texts;
    for (FileStorageMode mode : allFileStorageModes)
        texts.append(rawValue(mode));
    return texts;
}

int ClipboardSettingsModel::fileStorageModeIndex() const
{
    return choiceIndex(allFileStorageModes, settings().fileStorageMode);
}

void ClipboardSettingsModel::chooseFileStorageMode(int index)
{
    if (const std::optional<FileStorageMode> mode = choiceAt(allFileStorageModes, index))
        setFileStorageMode(*mode);
}

} // namespace pastrelo
