#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// Root keys, with the handle values they have on Windows (stored in settings and exports).
enum class RootKey : uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
    CurrentConfig = 0x80000005u,
};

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
// (absolute path) is allowed. All functions work on the process's registry store.
bool ReadBool(RootKey root, const QString& key, const QString& name, bool create, bool def);
int ReadInteger(RootKey root, const QString& key, const QString& name, bool create, int def);
double ReadFloat(RootKey root, const QString& key, const QString& name, bool create, double def);
void ReadString(RootKey root, const QString& key, const QString& name, QString& text, bool create,
                const QString& def);
void ReadStringNoCreate(RootKey root, const QString& key, const QString& name, QString& text);

bool WriteBool(RootKey root, const QString& key, const QString& name, bool value);
bool WriteInteger(RootKey root, const QString& key, const QString& name, int value);
bool WriteFloat(RootKey root, const QString& key, const QString& name, double value);
bool WriteString(RootKey root, const QString& key, const QString& name, const QString& value);

bool KeyExists(RootKey root, const QString& key);
bool ValueExists(RootKey root, const QString& key, const QString& name);
bool DeleteValue(RootKey root, const QString& key, const QString& name);
bool DeleteKey(RootKey root, const QString& key);

// Codes of the export and import operations.
enum : int { recDone = 0, recKeyMissing = 1, recFailed = 2 };
int ExportRegistryKey(const QString& file, RootKey root, const QString& key);
int ExportRegistryKeys(const QString& file, const TRegistryKeys& keys);
int ImportRegistryFile(const QString& file);
