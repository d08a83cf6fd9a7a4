#pragma once

#include "Features/CharacterPicker/CharacterPickerModel.h"

namespace pastrelo {

// The symbols picker tab's model, made with no arguments by its view.
class SymbolsPickerModel : public CharacterPickerModel {
    Q_OBJECT
    QML_ELEMENT
public:
    explicit SymbolsPickerModel(QObject* parent = nullptr)
        : CharacterPickerModel(Kind::Symbols, {}, parent)
    {
    }
};

} // namespace pastrelo
