/*
 * Keeps a registry tree in memory and mirrors it to one text file. The public operations take the
 * mutex, let Refresh reload the tree when the file's stamp has changed, and reach their nodes by
 * Find. Single changes go through Change, which saves them or restores the old tree. Update raises
 * m_updateDepth, so the operations called inside it neither reload nor save until the outermost
 * one ends; Load borrows the same counter while it fills the tree.
 */
#include "platform/unix/FileRegistry.h"

#include "platform/Clock.h"
#include "platform/RegFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStandardPaths>
#include <algorithm>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcRegistry, "kavoren.registry")

namespace {

// The index into TTree, whose size of 5 must keep up with these cases. A value outside them gives
// -1, which Find and Ensure turn into a null node.
int RootIndex(RootKey root)
{
    switch (root) {
    case RootKey::ClassesRoot:
        return 0;
    case RootKey::CurrentUser:
        return 1;
    case RootKey::LocalMachine:
        return 2;
    case RootKey::Users:
        return 3;
    case RootKey::CurrentConfig:
        return 4;
    }
    return -1;
}

constexpr RootKey kRoots[] = {RootKey::ClassesRoot, RootKey::CurrentUser, RootKey::LocalMachine,
                              RootKey::Users, RootKey::CurrentConfig};

// Control characters are refused in key names, tabs and line breaks included, as a key's path is
// written to a text file.
bool IsValidKeyName(const QString& name)
{
    return !name.isEmpty() &&
           std::none_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x20; });
}

// Looser than the rule for keys: an empty name passes, and so does a tab.
bool IsValidValueName(const QString& name)
{
    return std::none_of(name.begin(), name.end(), [](QChar c) {
        return c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QChar(0);
    });
}

// Children are sorted by this order and matched with the same case-insensitive comparison. If the
// two differed, lower_bound could land beside an existing key and Ensure would add a duplicate.
bool NameLess(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// A linear search, because Values stay in the order they were added, unlike Children.
template <class Values>
auto FindValue(Values& values, const QString& name)
{
    return std::find_if(values.begin(), values.end(), [&](const auto& entry) {
        return QString::compare(entry.first, name, Qt::CaseInsensitive) == 0;
    });
}

} // namespace

std::unique_ptr<IRegistry> CreateDefaultRegistry()
{
    return std::make_unique<TFileRegistry>(TFileRegistry::DefaultPath());
}

TFileRegistry::TFileRegistry(const QString& path) : m_path(path) {}

QString TFileRegistry::DefaultPath()
{
    const QString path = qEnvironmentVariable("KAVOREN_REGISTRY");
    if (!path.isEmpty())
        return path;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/kavoren/registry.reg");
}

// ----- tree -----

TFileRegistry::TNode* TFileRegistry::Find(TTree& tree, RootKey root, const QStringList& names)
{
    const int index = RootIndex(root);
    if (index < 0)
        return nullptr;
    // With no names the root node itself is the result. The pointer holds only until a Children
    // vector on its path changes or m_tree is replaced.
    TNode* node = &tree[index];
    for (const QString& name : names) {
        auto it = std::lower_bound(node->Children.begin(), node->Children.end(), name,
                                   [](const TNode& child, const QString& n) {
                                       return NameLess(child.Name, n);
                                   });
        if (it == node->Children.end() ||
            QString::compare(it->Name, name, Qt::CaseInsensitive) != 0)
            return nullptr;
        node = &*it;
    }
    return node;
}

TFileRegistry::TNode* TFileRegistry::Ensure(TTree& tree, RootKey root, const QStringList& names)
{
    const int index = RootIndex(root);
    // All names are checked before the first insertion, so a bad name deep in the path leaves no
    // half-made parents behind.
    if (index < 0 || !std::all_of(names.begin(), names.end(), IsValidKeyName))
        return nullptr;
    TNode* node = &tree[index];
    for (const QString& name : names) {
        auto it = std::lower_bound(node->Children.begin(), node->Children.end(), name,
                                   [](const TNode& child, const QString& n) {
                                       return NameLess(child.Name, n);
                                   });
        // Inserting at the lower_bound position keeps Children sorted. A key that exists keeps its
        // first spelling: asking for "SOFT" when "Soft" is there returns "Soft".
        if (it == node->Children.end() ||
            QString::compare(it->Name, name, Qt::CaseInsensitive) != 0)
            it = node->Children.insert(it, TNode{name, {}, {}});
        node = &*it;
    }
    return node;
}

QByteArray TFileRegistry::Serialize(const TTree& tree)
{
    QByteArray out = QByteArray(kRegEdit4Header) + "\n\n";
    for (const RootKey root : kRoots) {
        const TNode& top = tree[RootIndex(root)];
        if (!top.Values.isEmpty())
            AppendRegFileSection(out, root, {}, top.Values);
        QStringList names;
        // The lambda gets itself as self, since it cannot name itself. names is the path to the
        // current node: for A with a child B the sections are {A}, then {A, B}, and names is empty
        // again afterwards. Keys without values get a section too, or they would be lost on the
        // next load.
        auto write = [&](auto& self, const TNode& node) -> void {
            names.append(node.Name);
            AppendRegFileSection(out, root, names, node.Values);
            for (const TNode& child : node.Children)
                self(self, child);
            names.removeLast();
        };
        for (const TNode& child : top.Children)
            write(write, child);
    }
    return out;
}

// ----- file -----

TFileRegistry::TStamp TFileRegistry::ReadStamp() const
{
    struct stat info{};
    // A missing file gives the default stamp with Exists false, so a file that appears or vanishes
    // counts as a change.
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return {};
    // Device and inode reveal a file that was swapped for another of the same size and time.
    return {true,
            quint64(info.st_dev),
            quint64(info.st_ino),
            qint64(info.st_size),
            qint64(info.st_mtim.tv_sec),
            qint64(info.st_mtim.tv_nsec)};
}

void TFileRegistry::Refresh()
{
    // A reload here would throw away what the running Update has changed so far.
    if (m_updateDepth > 0)
        return;
    if (!m_loaded || ReadStamp() != m_stamp)
        Load();
}

void TFileRegistry::Load()
{
    m_tree = TTree{};
    m_loaded = true;
    m_writable = true;
    // Taken before the file is read: if another process writes meanwhile, the stamp is already out
    // of date and the next Refresh reads again.
    m_stamp = ReadStamp();
    if (!m_stamp.Exists)
        return;

    QFile file(m_path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    if (!file.isOpen() || file.error() != QFileDevice::NoError) {
        qCWarning(lcRegistry) << "cannot read the registry store" << m_path << file.errorString()
                              << "- using defaults, changes are not saved";
        // Stays so until the stamp changes, when the next Load sets it to true and tries again.
        m_writable = false;
        return;
    }
    // A blank file is an empty store, not a damaged one.
    if (data.trimmed().isEmpty())
        return;

    QString error;
    const std::optional<QList<TRegFileSection>> sections = ParseRegFile(data, &error);
    if (sections) {
        // The sections are applied through this same object. The raised depth stops its Refresh
        // from entering Load again, and the recursive mutex lets the same thread lock once more.
        ++m_updateDepth; // fill the tree without saving
        const bool applied = ApplyRegFileSections(*this, *sections);
        --m_updateDepth;
        if (applied)
            return;
        error = QStringLiteral("invalid key or value names");
    }
    qCWarning(lcRegistry) << "registry store" << m_path << "is damaged:" << error;
    // Drops the sections that were applied before the bad one.
    m_tree = TTree{};
    SetAside();
}

void TFileRegistry::SetAside()
{
    const QString base =
        m_path + QStringLiteral(".damaged-") +
        TheClock().Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = base;
    // When the name is taken, the next tries are base-2, base-3 and so on, so an earlier damaged
    // copy is kept.
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (QFile::rename(m_path, aside)) {
        qCWarning(lcRegistry) << "damaged registry store moved to" << aside;
        // The path is now free, so the stamp says "missing" and the next Refresh does not load
        // again.
        m_stamp = ReadStamp();
        return;
    }
    if (QFile::copy(m_path, aside)) {
        qCWarning(lcRegistry) << "damaged registry store copied to" << aside;
        return;
    }
    qCWarning(lcRegistry) << "cannot set the damaged registry store aside; changes are not saved";
    m_writable = false;
}

bool TFileRegistry::Save()
{
    const QByteArray data = Serialize(m_tree);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    // Each step runs only if those before it worked. Without commit, QSaveFile drops its temporary
    // file and the old store stays as it was.
    bool ok = file.open(QIODevice::WriteOnly);
    // The mode is set before any content is written.
    ok = ok && ::fchmod(file.handle(), S_IRUSR | S_IWUSR) == 0;
    ok = ok && file.write(data) == data.size();
    ok = ok && file.commit();
    if (!ok) {
        qCWarning(lcRegistry) << "cannot save the registry store" << m_path << file.errorString();
        return false;
    }
    // Remembers our own write, which Refresh would otherwise take for a change by another process.
    m_stamp = ReadStamp();
    return true;
}

template <class F>
bool TFileRegistry::Change(F&& change)
{
    if (!m_writable)
        return false;
    // Inside Update the outermost call saves and the enclosing ones undo, so no copy is needed
    // here.
    if (m_updateDepth > 0)
        return change();
    // The whole tree is copied, as change may touch several levels: WriteValue can create parent
    // keys before it adds the value.
    TTree before = m_tree;
    if (change() && Save())
        return true;
    m_tree = std::move(before);
    return false;
}

// ----- IRegistry -----

bool TFileRegistry::KeyExists(RootKey root, const QString& key)
{
    QMutexLocker lock(&m_mutex);
    Refresh();
    return Find(m_tree, root, SplitKeyPath(key)) != nullptr;
}

bool TFileRegistry::CreateKey(RootKey root, const QString& key)
{
    QMutexLocker lock(&m_mutex);
    Refresh();
    const QStringList names = SplitKeyPath(key);
    // An existing key is a success even when the store refuses writes.
    if (Find(m_tree, root, names))
        return true;
    return Change([&] { return Ensure(m_tree, root, names) != nullptr; });
}

std::optional<TRegValue> TFileRegistry::ReadValue(RootKey root, const QString& key,
                                                  const QString& name)
{
    QMutexLocker lock(&m_mutex);
    Refresh();
    const TNode* node = Find(m_tree, root, SplitKeyPath(key));
    if (!node)
        return std::nullopt;
    const auto it = FindValue(node->Values, name);
    if (it == node->Values.end())
        return std::nullopt;
    return it->second;
}

bool TFileRegistry::WriteValue(RootKey root, const QString& key, const QString& name,
                               const TRegValue& value)
{
    QMutexLocker lock(&m_mutex);
    Refresh();
    if (!IsValidValueName(name))
        return false;
    const QStringList names = SplitKeyPath(key);
    if (const TNode* node = Find(m_tree, root, names)) {
        const auto it = FindValue(node->Values, name);
        // Skips rewriting the file for an equal value. A store that refuses writes still goes on
        // to Change, and so reports failure.
        if (it != node->Values.end() && it->second == value && m_writable)
            return true; // nothing changes
    }
    return Change([&] {
        TNode* node = Ensure(m_tree, root, names);
        if (!node)
            return false;
        const auto it = FindValue(node->Values, name);
        // An existing value keeps its place and the spelling of its name; only the data is
        // replaced.
        if (it != node->Values.end())
            it->second = value;
        else
            node->Values.append({name, value});
        return true;
    });
}

bool TFileRegistry::DeleteValue(RootKey root, const QString& key, const QString& name)
{
    QMutexLocker lock(&m_mutex);
    Refresh();
    const QStringList names = SplitKeyPath(key);
    TNode* node = Find(m_tree, root, names);
    // A missing value is a failure here, while DeleteKey reports success for a missing key.
    if (!node || FindValue(node->Values, name) == node->Values.end())
        return false;
    return Change([&] {
        // Cannot be null: the same path was found above under the same lock.
        TNode* target = Find(m_tree, root, names);
        target->Values.erase(FindValue(target->Values, name));
        return true;
    });
}

bool TFileRegistry::DeleteKey(RootKey root, const QString& key)
{
    QMutexLocker lock(&m_mutex);
    Refresh();
    QStringList names = SplitKeyPath(key);
    if (names.isEmpty() || RootIndex(root) < 0)
        return false; // a root key cannot be deleted
    // The full path exists past this point, so both the parent and the child are sure to be found
    // in the change below.
    if (!Find(m_tree, root, names))
        return true;
    // Leaves the parent's path in names: for {A, B} last is B and names is {A}; for {A} names is
    // empty and the parent is the root node. Erasing the child takes its whole subtree along.
    const QString last = names.takeLast();
    return Change([&] {
        TNode* parent = Find(m_tree, root, names);
        auto& children = parent->Children;
        children.erase(std::find_if(children.begin(), children.end(), [&](const TNode& child) {
            return QString::compare(child.Name, last, Qt::CaseInsensitive) == 0;
        }));
        return true;
    });
}

QStringList TFileRegistry::SubKeys(RootKey root, const QString& key)
{
    QMutexLocker lock(&m_mutex);
    Refresh();
    QStringList result;
    // A missing key and a key without subkeys both give an empty list.
    if (const TNode* node = Find(m_tree, root, SplitKeyPath(key))) {
        for (const TNode& child : node->Children)
            result.append(child.Name);
    }
    return result;
}

QStringList TFileRegistry::ValueNames(RootKey root, const QString& key)
{
    QMutexLocker lock(&m_mutex);
    Refresh();
    QStringList result;
    if (const TNode* node = Find(m_tree, root, SplitKeyPath(key))) {
        for (const auto& entry : node->Values)
            result.append(entry.first);
    }
    return result;
}

bool TFileRegistry::Update(const std::function<bool(IRegistry&)>& changes)
{
    QMutexLocker lock(&m_mutex);
    Refresh();
    if (!m_writable)
        return false;
    // Each nested Update takes its own copy, so an inner one that fails undoes only its own
    // changes and the outer one can go on.
    TTree before = m_tree;
    ++m_updateDepth;
    bool ok = false;
    try {
        ok = changes(*this);
    } catch (...) {
        // If the depth stayed raised after an exception, later operations would neither reload nor
        // save.
        --m_updateDepth;
        m_tree = std::move(before);
        throw;
    }
    --m_updateDepth;
    // An inner Update leaves saving to the outermost one. A failed save counts as a failed update
    // and is undone below.
    if (ok && m_updateDepth == 0)
        ok = Save();
    if (!ok)
        m_tree = std::move(before);
    return ok;
}
