#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class TDMLabeledFolderSelectionComboBox;

// Asks for the folder that restored signature files go to.
class TSignatureFilesRestoreDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TSignatureFilesRestoreDlg(QWidget* parent = nullptr);

    // Shows the dialog modally, starting with folder (or the desktop when folder does not
    // exist). On return folder holds the field's content; true only for OK.
    bool Execute(QString& folder);

    TDMLabeledFolderSelectionComboBox* FolderEdit() const { return m_folder; }
    QDialogButtonBox* Buttons() const { return m_buttons; }

private:
    QLabel* m_text = nullptr;
    TDMLabeledFolderSelectionComboBox* m_folder = nullptr;
    QDialogButtonBox* m_buttons = nullptr;
};
