#pragma once

#include <QString>

// Unix permission bits of files, for tests that check what a backup records and what a restore
// gives back.

// The permission bits (07777) of the file at path, links followed; -1 when it is not there.
int PermissionBits(const QString& path);
// False when they cannot be set.
bool SetPermissionBits(const QString& path, int bits);
// What a file made with 0666 gets from this process's umask.
int NewFilePermissionBits();
