#pragma once

#include "PasswordPrompt.h"

#include <QObject>
#include <memory>
#include <vector>

namespace pastrelo {

class PasswordDialog;

// Answers questions with a PasswordDialog per question, kept above other windows.
class DialogPasswordPrompt : public QObject, public PasswordPrompt {
    Q_OBJECT
public:
    explicit DialogPasswordPrompt(QObject* parent = nullptr);
    ~DialogPasswordPrompt() override;

    void ask(const PasswordRequest& request, Answer answer) override;

    // The dialogs now on screen (tests).
    std::vector<PasswordDialog*> openDialogs() const;

private:
    struct Open {
        std::unique_ptr<PasswordDialog> dialog;
        Answer answer;
    };
    void finish(PasswordDialog* dialog, int result);

    std::vector<Open> m_open;
};

} // namespace pastrelo
