#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class TTBPrefsFile;

// The signature files of the identities a restore added to a profile. A backup's prefs can name
// any file as a signature, which Thunderbird then attaches to every message of the identity.
//
// Each added identity whose file the restore wrote (the signature files restored with it) is
// pointed at that file. An identity that attaches a file lying outside profileFolder (ending
// with "/") which this restore did not write is listed, as "<address>: <path>", for the user
// to check.
//
// identities: the backup's identity key -> the key in prefs; restoredFiles: the backup's identity
// key -> the file restored for it; writtenFiles: every file the restore wrote.
QStringList PointImportedSignatures(TTBPrefsFile& prefs, const QString& profileFolder,
                                    const QHash<QString, QString>& identities,
                                    const QHash<QString, QString>& restoredFiles,
                                    const QStringList& writtenFiles);
