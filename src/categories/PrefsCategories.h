#pragma once

#include "categories/BackupCategory.h"

// Preference subtrees of prefs.js carried as one file of user_pref lines. On restore the target
// profile's subtrees are replaced root by root; the target's prefs.js is saved once at the end
// of the restore by its caller. Files of the profile folder that belong to the same settings
// (ProfileFileNames) travel beside that file and replace the target's own.
class TBasicTBPrefsCategory : public TBackupCategory
{
public:
    // Subtrees, or single values where a root names one ("mail.uidensity").
    QStringList PrefRoots;
    QStringList CollectedKeys;
    QStringList CollectedValueLines;
    QString PrefsFileName;
    QStringList ProfileFileNames;
    bool DeleteWithChildren = true;

    void CollectBackupFiles() override;
    void CollectProfileFiles() override;
    void PrepareBackupFiles() override;
    bool HasData() const override;
    void FinishBackup() override;
    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
    bool FinishExtraction() override;
    virtual void BeforePrefsImport(const QString& fileName);

private:
    bool IsPrefsFile(const QString& file) const;

    QString m_prefsFile; // the user_pref file written for the backup, while it is written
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
