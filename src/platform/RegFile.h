#pragma once

#include "platform/Registry.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The text form of registry keys: "REGEDIT4" files as the Windows registry editor writes them,
// in UTF-8 (the "ANSI" code page of this platform). The registry store keeps its own file in
// this form too.
//
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Dunmarel Software\Kavoren]
//   @="default value"
//   "Text"="C:\\Temp \"quoted\""
//   "Count"=dword:0000002a
//   "Bytes"=hex:01,02,ff
//   "Path"=hex(2):25,54,45,4d,50,25,00
//
// Writing: texts holding line breaks or zero characters are written as hex(1) (UTF-8 with a
// terminating zero), expandable texts always as hex(2), long hex lists wrapped with "\" as
// the registry editor does. Reading also accepts CRLF line ends, comments (";"), the
// "Windows Registry Editor Version 5.00" header (hex(1)/hex(2) then hold UTF-16, and the file
// may be UTF-16 with a byte order mark), hex(4) numbers, "[-key]" (delete the key) and
// "name"=- (delete the value).

inline constexpr char kRegEdit4Header[] = "REGEDIT4";

struct TRegFileEntry
{
    QString Name;                  // "" for the default value
    std::optional<TRegValue> Value; // missing: delete the value
};

struct TRegFileSection
{
    RootKey Root = RootKey::CurrentUser;
    QStringList KeyNames; // below the root; empty for the root key itself
    bool DeleteKey = false;
    QList<TRegFileEntry> Entries;
};

// Parses a whole file; std::nullopt (and a description with the line number in *error) when
// any part of it is not understood.
std::optional<QList<TRegFileSection>> ParseRegFile(const QByteArray& data, QString* error);

// Appends one key section: "[root\names]", its values, and an empty line.
void AppendRegFileSection(QByteArray& out, RootKey root, const QStringList& keyNames,
                          const QList<QPair<QString, TRegValue>>& values);

// Applies parsed sections to a store, in file order; false when a change fails.
bool ApplyRegFileSections(IRegistry& registry, const QList<TRegFileSection>& sections);
