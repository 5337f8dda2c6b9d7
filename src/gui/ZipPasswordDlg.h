#pragma once

#include "engine/PasswordCheck.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The form that asks for a backup's password; Enter acts as OK and Escape as Cancel.
class TZipPasswordDlgForm : public QDialog
{
    Q_OBJECT

public:
    explicit TZipPasswordDlgForm(QWidget* parent = nullptr);

    QLabel* InfoLb = nullptr;
    QLineEdit* passEdit = nullptr;
    QPushButton* okBt = nullptr;
    QPushButton* cancelBt = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

// Asks for the password of a protected backup until it fits or the user cancels.
class TZipPasswordDlg
{
public:
    explicit TZipPasswordDlg(QWidget* parent = nullptr);

    bool CheckStoredPassword(const QString& storedPassword);
    bool CheckArchivePassword(const QString& backupFileName);
    QString EnteredPassword() const { return m_check.EnteredPassword; }
    bool Accepted() const { return m_check.Accepted; }
    TZipPasswordDlgForm& Form() { return m_form; }

private:
    std::optional<QString> Ask();

    TZipPasswordDlgForm m_form;
    TZipPasswordCheck m_check;
};

// Asks once for a backup's password: the entry as typed, or nothing for Cancel.
std::optional<QString> AskBackupPassword(QWidget* parent);
