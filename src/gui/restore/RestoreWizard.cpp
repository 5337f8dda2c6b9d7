/*
 * Builds the restore wizard page by page and leaves the widgets that are needed later in the
 * caller's struct. One page variable is reused throughout, so each block belongs to the
 * AddWizardPage call above it. The order of the calls is the order from top to bottom on a page.
 */
#include "gui/restore/RestoreWizard.h"

#include "gui/FolderSelectionComboBox.h"
#include "gui/wizard/DMWizard.h"
#include "gui/wizard/MailStoreView.h"
#include "gui/wizard/SelectionFrames.h"
#include "gui/wizard/WizardPageBuilding.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

namespace {

QComboBox* AddComboRow(QFormLayout* form, QWidget* page, const char* name)
{
    auto* box = new QComboBox(page);
    box->setObjectName(QString::fromLatin1(name));
    // Long file and profile names stay readable: the box takes the row's width.
    box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The width hint comes from 20 characters, not from the longest entry, so filling the box with
    // long names does not widen the window.
    box->setMinimumContentsLength(20);
    auto* label = new QLabel(page);
    // The label gets no text here; the buddy link is what leads from it to its box.
    label->setBuddy(box);
    form->addRow(label, box);
    return box;
}

// The cast is unchecked: the page must already have a QVBoxLayout as its layout, as the pages from
// AddWizardPage are expected to.
QVBoxLayout* Column(QWidget* page)
{
    return static_cast<QVBoxLayout*>(page->layout());
}

} // namespace

// The pointers put into w do not own anything. The widgets are children of their pages, so w must
// not be used after the pages are gone.
TKVBWizard* BuildRestoreWizard(QWidget* parent, TRestoreWizardPages& w)
{
    auto* wizard = new TKVBWizard(parent);
    wizard->setObjectName(QStringLiteral("RestoreWizardControl"));

    TDMWizardPage* page =
        AddWizardPage(wizard, "loadBackupSelectionPage", 0, QString(),
                      QStringLiteral("Restore.html#BackupSelection"));
    AddPageLabel(page, "loadBackupSelectionInfoLb");
    w.PathEdit = new TDMLabeledFolderSelectionComboBox(page);
    w.PathEdit->setObjectName(QStringLiteral("loadPathEdit"));
    Column(page)->addWidget(w.PathEdit);
    auto* form = new QFormLayout;
    // Without this the growth of the fields depends on the platform's style, and the boxes might
    // not fill the row.
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    w.BackupFileCB = AddComboRow(form, page, "loadBackupFileCB");
    w.TargetProfileCB = AddComboRow(form, page, "loadTargetProfileCB");
    Column(page)->addLayout(form);
    Column(page)->addStretch(1);

    // SaveRestoreWizardScreenshots passes the same "MailStoreSelection" to IsCurrentPage, so a new
    // name has to be changed there too.
    page = AddWizardPage(wizard, "loadMailStoreSelectionPage", 1,
                         QStringLiteral("MailStoreSelection"),
                         QStringLiteral("Restore.html#DatafileSelection"));
    AddPageLabel(page, "loadDatafileSelectionInfoLb", true);
    w.MailStoreView = new TTBMailStoreView(vtRestore, page);
    w.MailStoreView->setObjectName(QStringLiteral("loadMailStoreView"));
    // The stretch factor gives the view the spare height; pages without such a widget end in an
    // empty stretch that keeps their content at the top.
    Column(page)->addWidget(w.MailStoreView, 1);

    page = AddWizardPage(wizard, "loadDataSelectionPage", 2, QStringLiteral("DataSelection"),
                         QStringLiteral("Restore.html#DataSelection"));
    w.DataSelectionFrame = new TTBDataSelection1Frame(page);
    w.DataSelectionFrame->setObjectName(QStringLiteral("loadDataSelectionFrame1"));
    Column(page)->addWidget(w.DataSelectionFrame);

    page = AddWizardPage(wizard, "loadCompletePage", 3, QStringLiteral("CompletePage"),
                         QStringLiteral("Restore.html#DoRestore"));
    auto* doneForm = new QFormLayout;
    w.FolderLb = AddValueRow(doneForm, page, "loadCompletePageFolderCap", "loadFolderLb");
    w.FileNameLb = AddValueRow(doneForm, page, "loadCompletePageFilenameCap", "loadFileNameLb");
    w.TargetProfileLb =
        AddValueRow(doneForm, page, "loadCompletePageProfileCap", "loadTargetProfileLb");
    w.ZipStatusLb = AddValueRow(doneForm, page, "loadCompletePageStatusCap", "loadZipStatusLb");
    // A long folder wraps instead of widening the window.
    w.FolderLb->setWordWrap(true);
    Column(page)->addLayout(doneForm);
    w.StatusLabelFrame = new TTBStatusLabelFrame(page);
    w.StatusLabelFrame->setObjectName(QStringLiteral("loadStatusLabelFrame"));
    Column(page)->addWidget(w.StatusLabelFrame);
    // Takes the spare height between the status above and the file label with the progress bar,
    // which therefore sit at the bottom.
    Column(page)->addStretch(1);
    w.FileLb = AddPageLabel(page, "loadFileLb");
    w.FileLb->setWordWrap(false);
    // The label's width hint is ignored, so a long file name is cut off instead of resizing the
    // window while the files change.
    w.FileLb->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    w.ProgressBar = new QProgressBar(page);
    w.ProgressBar->setObjectName(QStringLiteral("loadProgressBar"));
    w.ProgressBar->setRange(0, 100);
    Column(page)->addWidget(w.ProgressBar);
    return wizard;
}
