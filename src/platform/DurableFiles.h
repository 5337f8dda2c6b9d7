#pragma once

#include <QString>

// Writing a file so that it survives a power cut or a crash once it is given its name.

// Flushes the file's data and size to the medium. False when the file cannot be opened or
// the medium refuses.
bool FlushFileToDisk(const QString& path);
// Flushes a folder's entries (a rename done in it) to the medium.
bool FlushFolderToDisk(const QString& folder);
// Gives from the name to in one step, replacing a file of that name. Both lie in one folder.
bool ReplaceFileAtomically(const QString& from, const QString& to, QString* error = nullptr);
