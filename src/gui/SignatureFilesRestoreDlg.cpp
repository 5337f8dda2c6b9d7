/*
 * Lets the user pick a folder in a modal dialog. Execute loads the folder box from the caller's
 * variable, runs the dialog and writes the box's content back to the same variable.
 */
#include "gui/SignatureFilesRestoreDlg.h"

#include "categories/SignatureFiles.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "gui/FolderSelectionComboBox.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TSignatureFilesRestoreDlg::TSignatureFilesRestoreDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(GetString(sidCatSignatureFiles));
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(GetString(sidChooseSignatureFolder), this);
    m_text->setWordWrap(true);
    layout->addWidget(m_text);
    m_folder = new TDMLabeledFolderSelectionComboBox(this);
    m_folder->SetLabelCaption(GetString(sidSaveUnderLocation));
    // No path can be typed in; the box takes only what is picked.
    m_folder->ComboBox()->setEditable(false);
    layout->addWidget(m_folder);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The standard buttons come with Qt's own texts, so the string table's replace them.
    m_buttons->button(QDialogButtonBox::Ok)->setText(GetString(sidOK));
    m_buttons->button(QDialogButtonBox::Cancel)->setText(GetString(sidCancel));
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

bool TSignatureFilesRestoreDlg::Execute(QString& folder)
{
    m_folder->SetDirectory(SignatureRestoreStartFolder(folder));
    const bool accepted = exec() == QDialog::Accepted;
    // Written back on Cancel too, so a caller has to look at the result before using folder.
    folder = m_folder->Directory();
    return accepted;
}
