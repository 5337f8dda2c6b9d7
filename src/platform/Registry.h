#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// Root keys, with the handle values they have on Windows (stored in settings and exports).
enum class RootKey : uint32_t {
    ClassesRoot = 0x80000000u,
    CurrentUser = 0x80000001u,
    LocalMachine = 0x80000002u,
    Users = 0x80000003u,
    CurrentConfig = 0x80000005u,
};

// The value types the store knows, numbered as on Windows (REG_SZ, REG_EXPAND_SZ, REG_BINARY,
// REG_DWORD).
enum class TRegDataType : uint32_t {
    String = 1,
    ExpandString = 2,
    Binary = 3,
    DWord = 4,
};

// One registry value: a text (String, ExpandString), a 32-bit number (DWord) or bytes (Binary).
struct TRegValue
{
    TRegDataType Type = TRegDataType::String;
    QString Text;
    uint32_t Number = 0;
    QByteArray Data;

    static TRegValue String(const QString& text) { return {TRegDataType::String, text, 0, {}}; }
    static TRegValue ExpandString(const QString& text)
    {
        return {TRegDataType::ExpandString, text, 0, {}};
    }
    static TRegValue DWord(uint32_t number) { return {TRegDataType::DWord, {}, number, {}}; }
    static TRegValue Binary(const QByteArray& data) { return {TRegDataType::Binary, {}, 0, data}; }

    bool IsText() const
    {
        return Type == TRegDataType::String || Type == TRegDataType::ExpandString;
    }
    friend bool operator==(const TRegValue&, const TRegValue&) = default;
};

// A hierarchical key/value store in the manner of the Windows registry.
//
// Key paths are "\"-separated ("\Software\Dunmarel Software\Kavoren\"); leading, trailing and
// doubled "\" are ignored, and the empty path is the root key itself. Key and value names are
// compared without regard to case and keep the spelling they were created with. The default
// value of a key has the empty name. Enumerations return the stored spellings: subkeys in
// alphabetical order, values in the order they were first written.
//
// Key names may not contain control characters and value names no line breaks or zero
// characters; operations given such names fail.
class IRegistry
{
public:
    virtual ~IRegistry() = default;

    virtual bool KeyExists(RootKey root, const QString& key) = 0;
    // Opens the key, creating it and its missing parents; false when that fails.
    virtual bool CreateKey(RootKey root, const QString& key) = 0;
    virtual std::optional<TRegValue> ReadValue(RootKey root, const QString& key,
                                               const QString& name) = 0;
    // Creates the key when missing and writes the value (replacing one of any type).
    virtual bool WriteValue(RootKey root, const QString& key, const QString& name,
                            const TRegValue& value) = 0;
    // False when the key or the value does not exist, or the change cannot be saved.
    virtual bool DeleteValue(RootKey root, const QString& key, const QString& name) = 0;
    // Deletes the key with all its subkeys; true when the key is gone afterwards (also when it
    // never existed). The root key itself cannot be deleted.
    virtual bool DeleteKey(RootKey root, const QString& key) = 0;
    virtual QStringList SubKeys(RootKey root, const QString& key) = 0;
    virtual QStringList ValueNames(RootKey root, const QString& key) = 0;

    // Runs changes as one unit: the store is saved once at the end. When changes returns false
    // or the store cannot be saved, every change made inside is undone and the result is false.
    virtual bool Update(const std::function<bool(IRegistry&)>& changes) = 0;
};

// The process's registry store. On Linux it is the file named by $KAVOREN_REGISTRY, otherwise
// "<config dir>/kavoren/registry.reg"; the variable is read when the store is first used.
IRegistry& TheRegistry();
// Replaces the process's store (tests); nullptr makes the next use open the default store anew,
// reading $KAVOREN_REGISTRY again.
void InstallRegistry(std::unique_ptr<IRegistry> registry);
// The platform's default store (defined by the platform implementation).
std::unique_ptr<IRegistry> CreateDefaultRegistry();

// Splits a key path into its names, dropping empty parts.
QStringList SplitKeyPath(const QString& key);
// "HKEY_CURRENT_USER" and so on; ParseRootName also accepts the short forms ("HKCU").
QString RootKeyName(RootKey root);
std::optional<RootKey> ParseRootName(const QString& name);
