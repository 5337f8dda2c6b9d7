#pragma once

#include <QString>

#include <cstdint>
#include <optional>

// File permissions as Unix knows them: read, write and execute for the owner, the group and
// everyone else (0777). Backups record them for each file and restores give them back; where a
// platform has no such bits, nothing is recorded and nothing is set.

// Readable and writable by the owner alone: backups, and the profile's secrets (saved
// passwords, keys) when a backup does not say otherwise.
inline constexpr uint32_t kOwnerOnlyPermissions = 0600;

// The permission bits of the file at path (links followed); nullopt when it cannot be examined
// or the platform has none.
std::optional<uint32_t> FilePermissionBits(const QString& path);

// Creates an empty file at path that only its owner can read and write. Fails when anything
// (a file, a link) is there already; error, when given, then says why.
bool CreateOwnerOnlyFile(const QString& path, QString* error = nullptr);

// Whether two names that differ only in letter case name two different files on this
// platform's file systems (Linux: yes; Windows: no).
bool FileNamesAreCaseSensitive();
