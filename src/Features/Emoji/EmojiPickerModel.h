#pragma once

#include "Features/CharacterPicker/CharacterPickerModel.h"

namespace pastrelo {

// The emoji picker tab's model, made with no arguments by its view.
class EmojiPickerModel : public CharacterPickerModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit EmojiPickerModel(QObject* parent = nullptr)
        : CharacterPickerModel(Kind::Emoji, {}, parent)
    {
    }
};

} // namespace pastrelo
