#pragma once

// Changing the comment of an existing archive without putting it at risk. The comment is the
// last thing in a ZIP file (after the end record of the central directory), so everything
// before it is copied byte for byte: entries, encryption and extra fields stay exactly as the
// tool that wrote them left them.

#include "format/ZipArchive.h"

#include <QByteArray>
#include <QString>

// Replaces the archive comment of the ZIP file at path with comment (raw bytes, at most
// 65,535). The new archive is written completely under a temporary name in the same folder,
// flushed to disk and then renamed over the original, so that a crash or a full disk leaves
// the old archive or the new one, never a broken one. The new archive is readable by its owner
// only, as every backup; the modification time of the original is kept (backups are told apart
// and pruned by that time).
// progress(done, total) counts bytes; false cancels and leaves the original untouched.
// Raises EZipError on any failure; the original is then unchanged. A file with bytes after
// its comment, whose end record cannot be told apart for certain, is refused.
void ReplaceArchiveComment(const QString& path, const QByteArray& comment,
                           const TZipReadProgress& progress = {});
