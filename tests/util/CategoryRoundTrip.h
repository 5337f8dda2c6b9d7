#pragma once

#include "format/FileStructure.h"
#include "format/ZipArchive.h"
#include "target/ThunderbirdApplication.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

// Drives categories the way the backup creator and the restore loader do, through nothing but
// the category interface, so that category tests can back a profile up into a real archive and
// restore it into another profile.

// The scratch world of a category test: a source and a target profile folder (not yet
// created), the archive's path and the program's temporary folder (created and set). The
// messages shown are recorded: a category that fails to construct shows one.
class TCategoryScene
{
public:
    TCategoryScene();
    ScratchEnvironment Env;
    ScriptedMessageService Messages;
    TThunderbirdApplication App;
    QString Source;
    QString Target;
    QString Archive;
    QString Temp;
};

// Copies the files below from into to (which ends with "/").
void CopyTestFolder(const QString& from, const QString& to);

// Writes bytes to path, creating its folders.
void WriteTestFile(const QString& path, const QByteArray& bytes);
QByteArray ReadTestFile(const QString& path);
// The prefs.js line of a string value.
QString UserPref(const QString& key, const QString& value);
// A profile folder holding a prefs.js with these user_pref lines.
void WriteProfileFolder(const QString& folder, const QStringList& prefsLines);

// A profile on disk at folder (which must hold prefs.js to have settings), with its categories.
std::unique_ptr<TThunderbirdProfile> OpenDiskProfile(TThunderbirdApplication& app,
                                                     const QString& folder);

// Writes the categories at indexes of source into a new archive at path: their files under
// their archive names with their entry comments, their category keys in the archive comment.
// Returns the archive names written, in order.
QStringList WriteCategoryBackup(TAppProfile& source, const QList<int>& indexes,
                                const QString& path);

// A backup file opened as the profile recorded in it.
class TOpenedBackup
{
public:
    TOpenedBackup(const QString& path, TCategoryFormat format = TCategoryFormat::Current);
    TThunderbirdProfile& Profile() { return *m_profile; }
    TBackupCategory* Category(int index) { return m_profile->GetCategory(index); }
    TBackupFileStructure& Structure() { return *m_structure; }

    // Restores the categories at indexes into target, in index order, as the restore manager
    // and the loader do; restoreFolder is handed to categories that ask for one (signatures),
    // tempFolder is the program's temporary folder. Returns the restored paths.
    QStringList RestoreInto(TAppProfile& target, const QList<int>& indexes,
                            const QString& tempFolder, const QString& restoreFolder = {});

    // What the last RestoreInto's categories reported from FinishExtraction.
    QStringList FailedFiles;
    bool AllFinished = true;

private:
    TZipReader m_zip;
    std::unique_ptr<TBackupFileStructure> m_structure;
    std::unique_ptr<TThunderbirdProfile> m_profile;
};
