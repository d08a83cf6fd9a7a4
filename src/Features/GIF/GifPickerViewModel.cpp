#include "GifPickerViewModel.h"

#include "Services/PasteService.h"

namespace pastrelo {

GifPickerViewModel::GifPickerViewModel(QObject* parent)
    : GifPickerViewModel(nullptr, {}, parent)
{
}

GifPickerViewModel::GifPickerViewModel(ClipboardStore* store, Environment environment, QObject* parent)
    : MediaGridTabModel(MediaGridCardRules::Tab::gifs, std::move(environment), parent)
{
    setStore(store);
}

void GifPickerViewModel::click(const QUuid& id)
{
    if (const ClipboardItem* item = itemById(id))
        pasteService().paste(*item);
}

void GifPickerViewModel::click(const QString& id)
{
    if (const auto uuid = idFrom(id))
        click(*uuid);
}

} // namespace pastrelo
