#pragma once

#include "platform/Registry.h"

#include <QList>
#include <QString>
#include <functional>

// The settings store's functions. RootKey comes from the platform layer's registry interface.

struct TRegistryKey
{
    RootKey Root = RootKey::CurrentUser;
    QString Key;
};

// An ordered list of registry keys, as exported together into one file.
class TRegistryKeys
{
public:
    void Add(const TRegistryKey& key) { m_keys.append(key); }
    void AddKey(RootKey root, const QString& key) { m_keys.append({root, key}); }
    int Count() const { return int(m_keys.size()); }
    TRegistryKey Get(int index) const; // asserts on an index outside the list

private:
    QList<TRegistryKey> m_keys;
};

// Key paths use "\" as on Windows ("\Software\Dunmarel Software\Kavoren\"); a leading "\"
// (absolute path) is allowed. All functions work on the process's registry store (TheRegistry()).
//
// Read*: the stored value. When the value is missing and create is true, the default is written
// (creating the key); when the key is missing (and create is false) or the value has another
// type, the default is returned and nothing is written. Booleans and integers are REG_DWORD
// (booleans 1 or 0), floats an 8-byte REG_BINARY double. ReadString reads REG_SZ and
// REG_EXPAND_SZ as stored (not expanded) and REG_BINARY as UTF-16 text (at most 2,049
// characters, zero characters skipped); it writes a missing default as REG_SZ.
bool ReadBool(RootKey root, const QString& key, const QString& name, bool create, bool def);
int ReadInteger(RootKey root, const QString& key, const QString& name, bool create, int def);
double ReadFloat(RootKey root, const QString& key, const QString& name, bool create, double def);
void ReadString(RootKey root, const QString& key, const QString& name, QString& text, bool create,
                const QString& def);
// Sets text only when the key and a REG_SZ or REG_EXPAND_SZ value exist; otherwise leaves it.
void ReadStringNoCreate(RootKey root, const QString& key, const QString& name, QString& text);

// Open or create the key and write; false on failure.
bool WriteBool(RootKey root, const QString& key, const QString& name, bool value);
bool WriteInteger(RootKey root, const QString& key, const QString& name, int value);
bool WriteFloat(RootKey root, const QString& key, const QString& name, double value);
bool WriteString(RootKey root, const QString& key, const QString& name, const QString& value);

bool KeyExists(RootKey root, const QString& key);
bool ValueExists(RootKey root, const QString& key, const QString& name);
// False when the key or the value does not exist or the value cannot be deleted.
bool DeleteValue(RootKey root, const QString& key, const QString& name);
// True when the key (with all its subkeys) is gone afterwards, also when it never existed.
bool DeleteKey(RootKey root, const QString& key);

// Runs work, a series of the functions above, with the store saved once at the end instead of
// after each write; reads inside see the writes made before them. When the store cannot be
// written at all, work still runs and its writes fail as they would alone.
void BatchRegistryChanges(const std::function<void()>& work);

// Codes of the export and import operations.
enum : int { recDone = 0, recKeyMissing = 1, recFailed = 2 };
// Writes the key with all its subkeys as a "REGEDIT4" file (UTF-8; see platform/RegFile.h),
// replacing the file. recKeyMissing (file untouched) when the key does not exist.
int ExportRegistryKey(const QString& file, RootKey root, const QString& key);
// No keys: recDone without writing. Otherwise one file: "REGEDIT4" once, then the export of each
// key in list order (keys that do not exist contribute nothing); the code of the last key's
// export.
int ExportRegistryKeys(const QString& file, const TRegistryKeys& keys);
// Reads a "REGEDIT4" (or "Windows Registry Editor Version 5.00") file into the store. All or
// nothing: recFailed, with the store unchanged, when the file cannot be read or parsed or the
// store cannot be saved.
int ImportRegistryFile(const QString& file);
