#pragma once

#include "platform/Registry.h"

#include <QRecursiveMutex>
#include <QString>
#include <array>
#include <vector>

// The registry store of the Linux build: a per-user text file in the REGEDIT4 form (see
// RegFile.h), held in memory and written back after each change (or once per Update) through
// QSaveFile with mode 0600. A file changed on disk by another process is read again before the
// next operation.
//
// A file that cannot be parsed is renamed to "<file>.damaged-<yyyyMMdd-hhmmss>" (copied when it
// cannot be renamed) and never overwritten in place; the store then starts empty, so that reads
// give their defaults. When the file can be neither read nor set aside, the store stays empty and
// refuses every write.
class TFileRegistry : public IRegistry
{
public:
    explicit TFileRegistry(const QString& path);

    // $KAVOREN_REGISTRY, or "<config dir>/kavoren/registry.reg".
    static QString DefaultPath();
    QString Path() const { return m_path; }

    bool KeyExists(RootKey root, const QString& key) override;
    bool CreateKey(RootKey root, const QString& key) override;
    std::optional<TRegValue> ReadValue(RootKey root, const QString& key,
                                       const QString& name) override;
    bool WriteValue(RootKey root, const QString& key, const QString& name,
                    const TRegValue& value) override;
    bool DeleteValue(RootKey root, const QString& key, const QString& name) override;
    bool DeleteKey(RootKey root, const QString& key) override;
    QStringList SubKeys(RootKey root, const QString& key) override;
    QStringList ValueNames(RootKey root, const QString& key) override;
    bool Update(const std::function<bool(IRegistry&)>& changes) override;

private:
    struct TNode
    {
        QString Name;
        QList<QPair<QString, TRegValue>> Values;
        std::vector<TNode> Children; // sorted by name without regard to case
    };
    using TTree = std::array<TNode, 5>;

    struct TStamp
    {
        bool Exists = false;
        quint64 Device = 0;
        quint64 Inode = 0;
        qint64 Size = 0;
        qint64 ModifiedSeconds = 0;
        qint64 ModifiedNanoseconds = 0;
        friend bool operator==(const TStamp&, const TStamp&) = default;
    };

    static TNode* Find(TTree& tree, RootKey root, const QStringList& names);
    static TNode* Ensure(TTree& tree, RootKey root, const QStringList& names);
    static QByteArray Serialize(const TTree& tree);

    TStamp ReadStamp() const;
    void Refresh();
    void Load();
    void SetAside();
    bool Save();
    // Runs a change that returns whether it succeeded; outside Update also saves, and undoes the
    // change when it failed or could not be saved.
    template <class F>
    bool Change(F&& change);

    QRecursiveMutex m_mutex;
    QString m_path;
    TTree m_tree;
    TStamp m_stamp;
    bool m_loaded = false;
    bool m_writable = true;
    int m_updateDepth = 0;
};
