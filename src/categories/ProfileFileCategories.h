#pragma once

#include "categories/BackupCategory.h"

// One file directly in the profile folder.
class TTBProfileSingleFileCategory : public TSingleFileCategory
{
public:
    void CollectProfileFiles() override;
};

// Files of fixed names directly in the profile folder, stored flat in the archive folder and
// restored under the same names into the target profile. Only the names listed are looked
// for, also in the archive, where older backups share one folder between several categories.
class TTBProfileFilesCategory : public TBasicFileCategory
{
public:
    QStringList FileNames;

    void CollectBackupFiles() override;
    void CollectProfileFiles() override;
    bool FinishExtraction() override;
};

class TTBVirtualFolder : public TTBProfileSingleFileCategory
{
public:
    void InitCategory() override;
};

class TTBVirtualFolderVx : public TTBVirtualFolder
{
public:
    void InitCategory() override;
};

class TTBMailViews : public TTBProfileSingleFileCategory
{
public:
    void InitCategory() override;
};

class TTBMailViewsVx : public TTBMailViews
{
public:
    void InitCategory() override;
};

class TTBDictionary : public TTBProfileSingleFileCategory
{
public:
    void InitCategory() override;
};

class TTBDictionaryVx : public TTBDictionary
{
public:
    void InitCategory() override;
};

// The junk filter's training and the traits it learned them by.
class TTBSpamfilter : public TTBProfileFilesCategory
{
public:
    void InitCategory() override;
};

class TTBSpamfilterVx : public TTBSpamfilter
{
public:
    void InitCategory() override;
};

// The address history: history.mab of older Thunderbird versions, history.sqlite of current
// ones (with its write-ahead log).
class TTBAddressHistory : public TTBProfileFilesCategory
{
public:
    void InitCategory() override;
};

class TTBAddressHistoryVx : public TTBAddressHistory
{
public:
    void InitCategory() override;
};

// userChrome.css and userContent.css in the profile's chrome folder.
class TTBUISettings : public TCSMFFileCategory
{
public:
    void InitCategory() override;
    void CollectProfileFiles() override;
};

// The older format kept both files in a folder it shared with other data.
class TTBUISettingsVx : public TTBUISettings
{
public:
    void InitCategory() override;
    void CollectBackupFiles() override;
    QString GetRestoreFileName(const QString& entryName, const QStringList& usedNames) override;
};
