#pragma once

// Thunderbird shows the sub-folders of a folder only when the folder itself exists beside its
// ".sbd" directory, and a maildir folder only with its "cur/" and "tmp/". An archive carries
// neither empty files nor empty folders, so restored stores are completed here.

#include <QString>

// Every ".sbd" folder below root (at any depth) gets the folder it belongs to when that is
// missing: an empty mailbox file, or in a maildir store a folder with "cur/" and "tmp/". In a
// maildir store every restored folder also gets its "tmp/", and an index without its folder
// gets an empty one. Nothing that exists is changed.
void RepairRestoredFolders(const QString& root, bool maildir);

// The folder that a ".sbd" directory (a path without trailing "/") belongs to, created when
// missing as above.
void AddMissingFolderFor(const QString& sbdPath, bool maildir);
