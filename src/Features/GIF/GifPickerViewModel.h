#pragma once

#include "Features/Images/MediaGridTabModel.h"

namespace pastrelo {

// The GIF tab: GIF files and GIF links of the history as a grid. No selection: a click always
// pastes, whatever modifiers are held. Main thread only.
class GifPickerViewModel : public MediaGridTabModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit GifPickerViewModel(QObject* parent = nullptr);
    explicit GifPickerViewModel(ClipboardStore* store, Environment environment = {}, QObject* parent = nullptr);

    void click(const QUuid& id);
    Q_INVOKABLE void click(const QString& id);
};

} // namespace pastrelo
