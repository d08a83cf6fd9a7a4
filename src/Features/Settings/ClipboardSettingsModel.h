#pragma once

#include "SettingsPaneModel.h"

#include <QStringList>

#include <array>
#include <cstdint>

namespace pastrelo {

// The Clipboard pane: how many items the history keeps, which kinds of copies it records and
// how copied files are stored. It only saves; the capture pipeline and the store read these
// settings afresh when they capture and trim.
class ClipboardSettingsModel : public SettingsPaneModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qint64 historyLimit READ historyLimit NOTIFY settingsChanged)
    Q_PROPERTY(QStringList historyLimitChoices READ historyLimitChoices CONSTANT)
    Q_PROPERTY(int historyLimitIndex READ historyLimitIndex NOTIFY settingsChanged)
    Q_PROPERTY(bool saveText READ saveText WRITE setSaveText NOTIFY settingsChanged)
    Q_PROPERTY(bool saveImages READ saveImages WRITE setSaveImages NOTIFY settingsChanged)
    Q_PROPERTY(bool saveFiles READ saveFiles WRITE setSaveFiles NOTIFY settingsChanged)
    Q_PROPERTY(bool showsFileStorageStrategy READ showsFileStorageStrategy NOTIFY settingsChanged)
    Q_PROPERTY(QStringList fileStorageModeChoices READ fileStorageModeChoices CONSTANT)
    Q_PROPERTY(int fileStorageModeIndex READ fileStorageModeIndex NOTIFY settingsChanged)

public:
    // The history-limit menu in order; 0 stands for no limit.
    static constexpr std::array<std::int64_t, 5> limits{100, 500, 1000, 5000, 0};

    explicit ClipboardSettingsModel(QObject* parent = nullptr);

    qint64 historyLimit() const { return settings().historyLimit; }
    // Trimming happens at the next capture, not here.
    void setHistoryLimit(qint64 limit);
    static QString historyLimitText(std::int64_t limit);
    static QStringList historyLimitChoices();
    // The menu entry of the stored limit; -1 when it is none of them.
    int historyLimitIndex() const;
    Q_INVOKABLE void chooseHistoryLimit(int index);

    bool saveText() const { return settings().saveText; }
    void setSaveText(bool save);
    bool saveImages() const { return settings().saveImages; }
    void setSaveImages(bool save);
    bool saveFiles() const { return settings().saveFiles; }
    void setSaveFiles(bool save);

    // The storage strategy only matters while files are recorded; hiding it keeps its value.
    bool showsFileStorageStrategy() const { return settings().saveFiles; }
    FileStorageMode fileStorageMode() const { return settings().fileStorageMode; }
    void setFileStorageMode(FileStorageMode mode);
    static QStringList fileStorageModeChoices();
    int fileStorageModeIndex() const;
    Q_INVOKABLE void chooseFileStorageMode(int index);
};

} // namespace pastrelo
