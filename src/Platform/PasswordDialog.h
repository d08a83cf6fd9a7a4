#pragma once

#include "PasswordPrompt.h"

#include <QDialog>

class QLabel;
class QLineEdit;

namespace pastrelo {

// The program's own password window: the reason, the field, "Cancel" and "OK".
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit PasswordDialog(const PasswordRequest& request, QWidget* parent = nullptr);
    ~PasswordDialog() override;

    // Moves the typed text out and leaves the field empty and wiped.
    SecretText takeText();
    // Wipes and empties the field without reading it.
    void wipeField();

    QLineEdit* field() const { return m_field; }
    QString reasonText() const;
    // What the dialog says about the previous try; empty at the first.
    QString noticeText() const;

private:
    QLabel* m_reason = nullptr;
    QLabel* m_notice = nullptr;
    QLineEdit* m_field = nullptr;
};

} // namespace pastrelo
