#include "PasswordDialog.h"
#include "PlainTextWidgets.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPalette>
#include <QVBoxLayout>

namespace pastrelo {

PasswordDialog::PasswordDialog(const PasswordRequest& request, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Pastrelo"));
    setModal(true);
    setObjectName(QStringLiteral("pastreloPasswordDialog"));

    m_reason = new QLabel(QStringLiteral("Pastrelo is trying to %1.").arg(request.reason), this);
    m_reason->setWordWrap(true);
    m_reason->setObjectName(QStringLiteral("reasonLabel"));
    QFont headline = m_reason->font();
    headline.setBold(true);
    m_reason->setFont(headline);

    auto* hint = new QLabel(QStringLiteral("Enter the password for \u201c%1\u201d to allow this.").arg(request.userName), this);
    hint->setWordWrap(true);

    // After a refused password the dialog says so, so that a typo is not taken for a refusal.
    m_notice = new QLabel(request.notice, this);
    m_notice->setObjectName(QStringLiteral("noticeLabel"));
    m_notice->setWordWrap(true);
    m_notice->setVisible(!request.notice.isEmpty());
    QPalette warning = m_notice->palette();
    warning.setColor(QPalette::WindowText, QColor(0xc0, 0x1c, 0x28));
    m_notice->setPalette(warning);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("passwordField"));
    m_field->setEchoMode(request.echo ? QLineEdit::Normal : QLineEdit::Password);
    // Keep the typed text out of input methods and their memories.
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_field->setContextMenuPolicy(Qt::NoContextMenu);
    m_field->setMinimumWidth(260);

    QString label = request.message.trimmed();
    if (label.isEmpty())
        label = QStringLiteral("Password:");

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    cancel->setAutoDefault(false);
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* form = new QFormLayout;
    form->addRow(label, m_field);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_reason);
    layout->addWidget(hint);
    layout->addWidget(m_notice);
    layout->addLayout(form);
    layout->addWidget(buttons);
    // The prompt comes from a PAM module, the name from the system.
    setPlainTextOnly(*this);

    m_field->setFocus();
}

PasswordDialog::~PasswordDialog()
{
    wipeField();
}

SecretText PasswordDialog::takeText()
{
    QString text = m_field->text(); // shares the field's buffer, which takeFrom overwrites
    SecretText secret = SecretText::takeFrom(text);
    m_field->clear();
    return secret;
}

void PasswordDialog::wipeField()
{
    if (!m_field)
        return;
    QString text = m_field->text();
    SecretText::wipe(text);
    m_field->clear();
}

QString PasswordDialog::reasonText() const
{
    return m_reason->text();
}

QString PasswordDialog::noticeText() const
{
    return m_notice->isVisibleTo(this) ? m_notice->text() : QString();
}

} // namespace pastrelo
