#pragma once

#include "Features/CharacterPicker/CharacterPickerModel.h"

namespace pastrelo {

// The kaomoji picker tab's model, made with no arguments by its view.
class KaomojiPickerModel : public CharacterPickerModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit KaomojiPickerModel(QObject* parent = nullptr)
        : CharacterPickerModel(Kind::Kaomoji, {}, parent)
    {
    }
};

} // namespace pastrelo
