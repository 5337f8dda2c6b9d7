#pragma once

#include "categories/BackupCategory.h"

// Theme folders below the profile's extensions folder, as extensions.ini lists them under
// [ThemeDirs]. A restore lists the restored folders there and selects the backed-up theme.
class TTBThemes : public TCSMFFileCategory
{
public:
    QString SelectedSkin;

    void InitCategory() override;
    void CollectBackupFiles() override;
    void CollectProfileFiles() override;
    QString GetEntryComment(const QString& fileName) override;
    bool FinishExtraction() override;
};
