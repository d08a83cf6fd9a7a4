#include "DialogPasswordPrompt.h"

#include "PasswordDialog.h"

#include <algorithm>

namespace pastrelo {

DialogPasswordPrompt::DialogPasswordPrompt(QObject* parent)
    : QObject(parent)
{
}

DialogPasswordPrompt::~DialogPasswordPrompt()
{
    std::vector<Open> open = std::move(m_open);
    m_open.clear();
    for (Open& o : open) {
        o.dialog->disconnect(this);
        o.dialog.reset();
        if (o.answer)
            o.answer(std::nullopt);
    }
}

void DialogPasswordPrompt::ask(const PasswordRequest& request, Answer answer)
{
    auto owned = std::make_unique<PasswordDialog>(request);
    PasswordDialog* dialog = owned.get();
    m_open.push_back(Open{std::move(owned), std::move(answer)});
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) { finish(dialog, result); });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void DialogPasswordPrompt::finish(PasswordDialog* dialog, int result)
{
    auto it = std::find_if(m_open.begin(), m_open.end(), [dialog](const Open& o) { return o.dialog.get() == dialog; });
    if (it == m_open.end())
        return;
    Answer answer = std::move(it->answer);
    std::unique_ptr<PasswordDialog> owned = std::move(it->dialog);
    m_open.erase(it);

    std::optional<SecretText> typed;
    if (result == QDialog::Accepted)
        typed = dialog->takeText();
    else
        dialog->wipeField();
    dialog->hide();
    owned.release()->deleteLater(); // we are inside its own signal
    if (answer)
        answer(std::move(typed));
}

std::vector<PasswordDialog*> DialogPasswordPrompt::openDialogs() const
{
    std::vector<PasswordDialog*> dialogs;
    for (const Open& o : m_open) {
        dialogs.push_back(o.dialog.get());
    }
    return dialogs;
}

} // namespace pastrelo
