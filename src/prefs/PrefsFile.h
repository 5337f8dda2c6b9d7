#pragma once

#include "common/KavorenError.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

class TTBPrefsNode;

// What the program reads of a preference file at most. Real files stay far below each (a
// large prefs.js has some ten thousand lines, keys of fewer than ten parts); a file past one is
// damaged or made to exhaust the reader, and is refused as a whole.
struct TPrefsLimits
{
    static constexpr qint64 MaxFileBytes = 32 * 1024 * 1024;
    static constexpr qsizetype MaxLines = 1000000;
    static constexpr qsizetype MaxLineLength = 4 * 1024 * 1024;
    static constexpr qsizetype MaxValues = 500000;
    static constexpr qsizetype MaxKeyParts = 64;
    // Every node keeps its whole dotted key, so long keys with many parts cost the square of
    // their length; this caps the characters of all of them together.
    static constexpr qint64 MaxNodePathChars = 32 * 1024 * 1024;
};

// What an account import did, by the source's account keys.
struct TAccountImport
{
    QStringList Added;
    QStringList Reused;
    // The identities of the added accounts: the source's key -> the key here.
    QHash<QString, QString> Identities;
};

// Kinds of a preference value, as stored in TTBPrefsValue::Kind.
enum : uint8_t
{
    pkNumber = 0,
    pkBoolean = 1,
    pkString = 2,
};

// Raised by TTBPrefsFile's file constructor when the file is missing or cannot be read.
class EPrefsFileNotFound : public EKavorenError
{
public:
    explicit EPrefsFileNotFound(const QString& fileName);
    QString Message() const { return m_message; }
    QString FileName() const { return m_fileName; }

private:
    QString m_message;
    QString m_fileName;
};

// Raised when a preference file passes one of TPrefsLimits.
class EPrefsFileDamaged : public EKavorenError
{
public:
    EPrefsFileDamaged(const QString& fileName, const QString& detail);
};

// One user_pref entry: the key's last part and the value, attached to the node of the rest of
// the key.
class TTBPrefsValue
{
public:
    QString Path;                 // key without its last part; empty for a key without a dot
    QString Name;                 // last key part
    TTBPrefsNode* Node = nullptr; // none for a root value
    uint8_t Kind = pkString;
    QString Text; // strings unquoted and unescaped; numbers and booleans as written
    QString Line; // trimmed source line; empty for a value made by an edit

    // Takes the value text as it stands after the comma in a user_pref line.
    void SetValue(const QString& rawText);
    void SetValue(QStringView rawText);
    // The canonical user_pref line of this value.
    QString ToLine() const;
    // A string split at "," (empty pieces dropped); a number or boolean as one element.
    QStringList AsList() const;
};

// Ordered list of values owned by a node or by the file. Names are case-sensitive; adding a
// value whose name is already present replaces the old one in its place.
class TTBPrefsValueList
{
public:
    using Items = std::vector<std::unique_ptr<TTBPrefsValue>>;

    int Count() const { return int(m_items.size()); }
    TTBPrefsValue* Get(int index) const { return m_items.at(size_t(index)).get(); }
    // Adds by the rule above; returns the value now in the list.
    TTBPrefsValue* Add(std::unique_ptr<TTBPrefsValue> value);
    void Delete(int index);
    void Clear();
    int IndexOf(const QString& name) const;
    TTBPrefsValue* Find(const QString& name) const;
    // Removes the value of that name; true when there was one.
    bool Remove(const QString& name);

    Items::const_iterator begin() const { return m_items.begin(); }
    Items::const_iterator end() const { return m_items.end(); }

private:
    Items m_items;
    QHash<QString, TTBPrefsValue*> m_byName;
};

// Ordered list of child nodes. Names are found after trimming and without regard to case.
class TTBPrefsNodeList
{
public:
    using Items = std::vector<std::unique_ptr<TTBPrefsNode>>;

    int Count() const { return int(m_items.size()); }
    TTBPrefsNode* Get(int index) const { return m_items.at(size_t(index)).get(); }
    TTBPrefsNode* Add(std::unique_ptr<TTBPrefsNode> node);
    void Delete(int index);
    void Clear();
    TTBPrefsNode* Find(const QString& name) const;
    // Removes and releases the node with its subtree; true when it was in the list.
    bool Remove(const TTBPrefsNode* node);
    // Hands every node over to the caller and leaves the list empty.
    Items TakeAll();

    Items::const_iterator begin() const { return m_items.begin(); }
    Items::const_iterator end() const { return m_items.end(); }

private:
    static QString LookupKey(const QString& name);

    Items m_items;
    QHash<QString, TTBPrefsNode*> m_byName;
};

// One part of a dotted key, with the values directly under it and its child parts.
class TTBPrefsNode
{
public:
    TTBPrefsNode() = default;
    // Tears the subtree down without recursing, however deep it is.
    ~TTBPrefsNode();
    TTBPrefsNode(const TTBPrefsNode&) = delete;
    TTBPrefsNode& operator=(const TTBPrefsNode&) = delete;

    TTBPrefsNode* Parent = nullptr;
    QString Name; // key part as first seen
    QString Path; // full dotted key
    TTBPrefsValueList Values;
    TTBPrefsNodeList Children;
};

// A parsed prefs.js: a tree of dotted keys that can be queried, edited and written back.
class TTBPrefsFile
{
public:
    // Reads and parses the file; throws EPrefsFileNotFound when it does not exist and
    // EPrefsFileDamaged when it passes TPrefsLimits.
    explicit TTBPrefsFile(const QString& fileName);
    // sourceName names the lines in an EPrefsFileDamaged.
    static std::unique_ptr<TTBPrefsFile> CreateFromLines(const QStringList& lines,
                                                         const QString& sourceName = QString());
    // The file's bytes as read from elsewhere (an archive entry), checked before they are split.
    static std::unique_ptr<TTBPrefsFile> CreateFromBytes(const QByteArray& bytes,
                                                         const QString& sourceName);
    // A new file from the lines as read, without later edits.
    std::unique_ptr<TTBPrefsFile> Clone() const;

    TTBPrefsFile(const TTBPrefsFile&) = delete;
    TTBPrefsFile& operator=(const TTBPrefsFile&) = delete;

    QString FileName;
    QStringList Lines; // raw lines as read; never changed by edits
    TTBPrefsNodeList RootNodes;
    TTBPrefsValueList RootValues;
    bool Modified = false;

    // Queries
    TTBPrefsNode* FindNode(const QString& key) const;
    bool KeyExists(const QString& key) const { return FindNode(key) != nullptr; }
    // The value a whole dotted key names ("mail.uidensity"), where FindNode finds the nodes
    // between; nullptr when the file has none.
    const TTBPrefsValue* FindValue(const QString& key) const;
    QString GetValue(const QString& key, const QString& name) const;
    QStringList GetValueList(const QString& key, const QString& name) const;
    QStringList GetChildren(const QString& key, bool recursive, bool namesOnly) const;
    QStringList GetKeyWithChildren(const QString& key, bool recursive) const;
    QStringList GetLines(const QStringList& keys, bool recursive) const;
    QStringList GetKeyLines(const QString& key, bool recursive) const;
    // Writes GetLines(keys, true) as they are, then extraLines; false when the file could not
    // be written.
    bool SaveKeysToFile(const QStringList& keys, const QString& fileName,
                        const QStringList& extraLines = {}) const;
    QString MakeRelativePath(const QString& absoluteDir) const;

    // Edits
    bool SetString(const QString& key, const QString& name, const QString& text);
    bool SetBool(const QString& key, const QString& name, bool flag);
    bool SetNumber(const QString& key, const QString& name, qint64 number);
    bool DeleteValue(const QString& key, const QString& name);
    bool DeleteKey(const QString& key, bool withChildren);
    bool CopyNode(const QString& targetKey, const TTBPrefsNode* sourceNode);
    // Sets the value that the dotted key names to the kind and text of source.
    bool CopyValue(const QString& key, const TTBPrefsValue& source);
    bool AppendToList(const QString& key, const QString& name, const QStringList* items);
    // Adds the source's accounts with their servers, identities and outgoing servers, their
    // store in directory or deferred to the account of deferServer. An account whose server is
    // here already (see MatchingServer) is not added twice but reused as it is, and so is an
    // outgoing server. accountKeys is narrowed to the keys the source defines.
    TAccountImport ImportAccounts(const TTBPrefsFile* source, QStringList& accountKeys,
                                  QString deferServer, QString directory);
    // Makes Local Folders with their store in directory, a maildir store or an mbox one, for
    // a profile that has none; returns the key of its server.
    QString AddLocalFolders(const QString& name, const QString& directory, bool maildir = false);
    // The server of this file that is sourceServer of source: of the same type, host name and
    // user name (letter case aside) and the same port where both give one. Empty when none is.
    QString MatchingServer(const TTBPrefsFile& source, const QString& sourceServer) const;

    // Writes all values sorted, one per line with CR LF ends. With makeBackup, an existing
    // file is first copied to name_yyyy-MM-dd_HH-mm-ss.ext.bak beside it. The file is replaced
    // atomically. True when written, or when there was nothing to write; false when the file
    // (or its backup copy) could not be written, in which case the old file is unchanged.
    bool Save(const QString& fileName = QString(), bool makeBackup = true);
    // The name the backup copy of fileName gets for the given time stamp text.
    static QString BackupFileName(const QString& fileName, const QString& stamp);

    // Helpers
    TTBPrefsNode* FindOrCreateNode(const QString& key);
    static std::unique_ptr<TTBPrefsValue> ParseLine(const QString& line);
    // Chooses baseName + n for the first n >= number that is not a child of parentKey;
    // number is updated to that n.
    QString UniqueKeyName(const QString& parentKey, const QString& baseName, int& number) const;

private:
    TTBPrefsFile() = default;
    void SetText(const QString& text);
    void Parse();
    void AttachValue(std::unique_ptr<TTBPrefsValue> value, TTBPrefsNode*& lastNode);
    bool SetValueText(const QString& key, const QString& name, uint8_t kind, const QString& text);
    QStringList CollectSaveLines() const;
    QString MatchingOutgoingServer(const TTBPrefsFile& source, const QString& sourceKey) const;
    QString CopyOutgoingServer(const TTBPrefsFile& source, const QString& sourceKey,
                               const QStringList& reserved);
    void AddToAccountList(const QStringList& accounts);

    QString m_sourceName; // for EPrefsFileDamaged
    qint64 m_nodePathChars = 0;
};
