#pragma once

class QComboBox;
class QLabel;
class QProgressBar;
class QWidget;
class TDMLabeledFolderSelectionComboBox;
class TKVBWizard;
class TTBDataSelection1Frame;
class TTBMailStoreView;
class TTBStatusLabelFrame;

// The widgets of the restore wizard's pages.
struct TRestoreWizardPages
{
    TDMLabeledFolderSelectionComboBox* PathEdit = nullptr;
    QComboBox* BackupFileCB = nullptr;
    QComboBox* TargetProfileCB = nullptr;
    TTBMailStoreView* MailStoreView = nullptr;
    TTBDataSelection1Frame* DataSelectionFrame = nullptr;
    QLabel* FolderLb = nullptr;
    QLabel* FileNameLb = nullptr;
    QLabel* TargetProfileLb = nullptr;
    QLabel* ZipStatusLb = nullptr;
    TTBStatusLabelFrame* StatusLabelFrame = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* FileLb = nullptr;
};

// Builds the restore wizard and its four pages inside parent: the backup file and the target
// profile, the mail stores, the other data, and the run.
TKVBWizard* BuildRestoreWizard(QWidget* parent, TRestoreWizardPages& pages);
