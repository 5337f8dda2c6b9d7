#pragma once

#include "categories/BackupCategory.h"

// Preference subtrees of prefs.js carried as one file of user_pref lines. On restore the target
// profile's subtrees are replaced root by root; the target's prefs.js is saved once at the end
// of the restore by its caller.
class TBasicTBPrefsCategory : public TBackupCategory
{
public:
    QStringList PrefRoots;
    QStringList CollectedKeys;
    QString PrefsFileName;
    bool DeleteWithChildren = true;

    void CollectBackupFiles() override;
    void CollectProfileFiles() override;
    void PrepareBackupFiles() override;
    bool HasData() const override;
    void FinishBackup() override;
    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
    bool FinishExtraction() override;
    virtual void BeforePrefsImport(const QString& fileName);
};

class TTBMailTags : public TBasicTBPrefsCategory
{
public:
    void InitCategory() override;
};

class TTBSettings : public TBasicTBPrefsCategory
{
public:
    void InitCategory() override;
};

class TTBSettingsVx : public TTBSettings
{
public:
    void InitCategory() override;
};
