#pragma once

#include <QList>
#include <QPair>
#include <QString>

// The key=value pairs of a section, in file order (the first section of that name, compared
// without regard to case; blanks around keys and values dropped, comment lines skipped). Empty
// when the file or the section is missing.
QList<QPair<QString, QString>> ReadIniSection(const QString& path, const QString& section);

// Adds key=value lines at the end of a section of an ini file (the section is appended when
// the file lacks it; a missing file is created), leaving every other line as it was. The file
// is replaced atomically. False when it could not be written.
bool AppendIniValues(const QString& path, const QString& section,
                     const QList<QPair<QString, QString>>& values);
