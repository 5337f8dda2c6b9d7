/*
 * Asks for the password of a backup. TZipPasswordDlg keeps one form and hands its Ask to m_check
 * as a callback, through which the check can prompt; AskBackupPassword shows a form of its own and
 * returns what was typed. No value means the user cancelled, while an empty string means OK with
 * nothing typed.
 */
#include "gui/ZipPasswordDlg.h"

#include "common/StringIds.h"
#include "common/Strings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TZipPasswordDlgForm::TZipPasswordDlgForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TZipPasswordDlgForm"));
    setWindowTitle(GetString(sidPassword));
    InfoLb = new QLabel(GetString(sidBackupIsProtected), this);
    InfoLb->setWordWrap(true);
    passEdit = new QLineEdit(this);
    passEdit->setObjectName(QStringLiteral("passEdit"));
    passEdit->setEchoMode(QLineEdit::Password);
    okBt = new QPushButton(GetString(sidOK), this);
    okBt->setObjectName(QStringLiteral("okBt"));
    // Lets Enter in the password field act as OK.
    okBt->setDefault(true);
    cancelBt = new QPushButton(GetString(sidCancel), this);
    cancelBt->setObjectName(QStringLiteral("cancelBt"));
    connect(okBt, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBt, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(okBt);
    buttons->addWidget(cancelBt);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(InfoLb);
    layout->addWidget(passEdit);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

void TZipPasswordDlgForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The form can be shown several times, and the focus would otherwise stay on the button used
    // last.
    passEdit->setFocus();
}

// The callback holds this, so it is valid only as long as the object lives.
TZipPasswordDlg::TZipPasswordDlg(QWidget* parent)
    : m_form(parent), m_check([this] { return Ask(); })
{
}

std::optional<QString> TZipPasswordDlg::Ask()
{
    // The form is reused, so an earlier entry would still be in the field.
    m_form.passEdit->clear();
    if (m_form.exec() != QDialog::Accepted)
        return std::nullopt;
    return m_form.passEdit->text();
}

bool TZipPasswordDlg::CheckStoredPassword(const QString& storedPassword)
{
    return m_check.CheckStoredPassword(storedPassword);
}

bool TZipPasswordDlg::CheckArchivePassword(const QString& backupFileName)
{
    return m_check.CheckArchivePassword(backupFileName);
}

std::optional<QString> AskBackupPassword(QWidget* parent)
{
    TZipPasswordDlgForm dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.passEdit->text();
}
