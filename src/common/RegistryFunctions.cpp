#include "common/RegistryFunctions.h"

#include "platform/RegFile.h"

#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcRegistryFunctions, "kavoren.registry")

TRegistryKey TRegistryKeys::Get(int index) const
{
    if (index < 0 || index >= m_keys.size()) {
        throw std::out_of_range(
            QStringLiteral("Ungültiger Index beim Zugriff auf einen RegistryKey. Meldung:\r"
                           "List index out of bounds (%1)")
                .arg(index)
                .toStdString());
    }
    return m_keys[index];
}

namespace {

// The common shape of the Read* functions: decode returns the value when it has the right type.
template <class T, class Decode>
T ReadValueAs(RootKey root, const QString& key, const QString& name, bool create, const T& def,
              const TRegValue& defValue, Decode decode)
{
    IRegistry& registry = TheRegistry();
    const std::optional<TRegValue> value = registry.ReadValue(root, key, name);
    if (!value) {
        if (create)
            registry.WriteValue(root, key, name, defValue);
        return def;
    }
    const std::optional<T> decoded = decode(*value);
    return decoded ? *decoded : def;
}

std::optional<uint32_t> AsDWord(const TRegValue& value)
{
    if (value.Type != TRegDataType::DWord)
        return std::nullopt;
    return value.Number;
}

TRegValue FloatValue(double value)
{
    QByteArray data(sizeof(double), '\0');
    qToLittleEndian(value, data.data());
    return TRegValue::Binary(data);
}

std::optional<QString> AsText(const TRegValue& value)
{
    if (value.IsText())
        return value.Text;
    if (value.Type != TRegDataType::Binary)
        return std::nullopt;
    // Binary data read as UTF-16: at most 2,049 characters, zero characters left out.
    constexpr qsizetype kMaxChars = 2049;
    QString text;
    const qsizetype count = std::min(value.Data.size() / 2, kMaxChars);
    for (qsizetype i = 0; i < count; ++i) {
        const char16_t c = qFromLittleEndian<char16_t>(value.Data.constData() + 2 * i);
        if (c != 0)
            text += QChar(c);
    }
    return text;
}

QString AbsoluteKey(const QString& key)
{
    return key.startsWith(QLatin1Char('\\')) ? key : QLatin1Char('\\') + key;
}

// The key's path with the spelling stored in the registry; empty when the key does not exist.
std::optional<QStringList> StoredKeyNames(IRegistry& registry, RootKey root, const QString& key)
{
    if (!registry.KeyExists(root, key))
        return std::nullopt;
    QStringList stored;
    for (const QString& name : SplitKeyPath(key)) {
        const QStringList children = registry.SubKeys(root, stored.join(QLatin1Char('\\')));
        const auto it = std::find_if(children.begin(), children.end(), [&](const QString& child) {
            return QString::compare(child, name, Qt::CaseInsensitive) == 0;
        });
        stored.append(it != children.end() ? *it : name);
    }
    return stored;
}

void AppendKeyExport(QByteArray& out, IRegistry& registry, RootKey root, QStringList& names)
{
    const QString path = names.join(QLatin1Char('\\'));
    QList<QPair<QString, TRegValue>> values;
    for (const QString& name : registry.ValueNames(root, path)) {
        if (const std::optional<TRegValue> value = registry.ReadValue(root, path, name))
            values.append({name, *value});
    }
    AppendRegFileSection(out, root, names, values);
    for (const QString& child : registry.SubKeys(root, path)) {
        names.append(child);
        AppendKeyExport(out, registry, root, names);
        names.removeLast();
    }
}

// The lines of one key's export after the "REGEDIT4" line: an empty line, then the key's
// sections.
std::optional<QByteArray> ExportBody(RootKey root, const QString& key)
{
    IRegistry& registry = TheRegistry();
    std::optional<QStringList> names = StoredKeyNames(registry, root, AbsoluteKey(key));
    if (!names)
        return std::nullopt;
    QByteArray body = "\n";
    AppendKeyExport(body, registry, root, *names);
    return body;
}

bool WriteFile(const QString& file, const QByteArray& data)
{
    QSaveFile out(file);
    if (out.open(QIODevice::WriteOnly) && out.write(data) == data.size() && out.commit())
        return true;
    qCWarning(lcRegistryFunctions) << "cannot write" << file << out.errorString();
    return false;
}

} // namespace

bool ReadBool(RootKey root, const QString& key, const QString& name, bool create, bool def)
{
    return ReadValueAs<bool>(root, key, name, create, def, TRegValue::DWord(def ? 1 : 0),
                             [](const TRegValue& value) -> std::optional<bool> {
                                 if (const auto number = AsDWord(value))
                                     return *number != 0;
                                 return std::nullopt;
                             });
}

int ReadInteger(RootKey root, const QString& key, const QString& name, bool create, int def)
{
    return ReadValueAs<int>(root, key, name, create, def, TRegValue::DWord(uint32_t(def)),
                            [](const TRegValue& value) -> std::optional<int> {
                                if (const auto number = AsDWord(value))
                                    return int(*number);
                                return std::nullopt;
                            });
}

double ReadFloat(RootKey root, const QString& key, const QString& name, bool create, double def)
{
    return ReadValueAs<double>(root, key, name, create, def, FloatValue(def),
                               [](const TRegValue& value) -> std::optional<double> {
                                   if (value.Type != TRegDataType::Binary ||
                                       value.Data.size() != qsizetype(sizeof(double)))
                                       return std::nullopt;
                                   return qFromLittleEndian<double>(value.Data.constData());
                               });
}

void ReadString(RootKey root, const QString& key, const QString& name, QString& text, bool create,
                const QString& def)
{
    text = ReadValueAs<QString>(root, key, name, create, def, TRegValue::String(def), AsText);
}

void ReadStringNoCreate(RootKey root, const QString& key, const QString& name, QString& text)
{
    const std::optional<TRegValue> value = TheRegistry().ReadValue(root, key, name);
    if (value && value->IsText())
        text = value->Text;
}

bool WriteBool(RootKey root, const QString& key, const QString& name, bool value)
{
    return TheRegistry().WriteValue(root, key, name, TRegValue::DWord(value ? 1 : 0));
}

bool WriteInteger(RootKey root, const QString& key, const QString& name, int value)
{
    return TheRegistry().WriteValue(root, key, name, TRegValue::DWord(uint32_t(value)));
}

bool WriteFloat(RootKey root, const QString& key, const QString& name, double value)
{
    return TheRegistry().WriteValue(root, key, name, FloatValue(value));
}

bool WriteString(RootKey root, const QString& key, const QString& name, const QString& value)
{
    return TheRegistry().WriteValue(root, key, name, TRegValue::String(value));
}

bool KeyExists(RootKey root, const QString& key)
{
    return TheRegistry().KeyExists(root, key);
}

bool ValueExists(RootKey root, const QString& key, const QString& name)
{
    return TheRegistry().ReadValue(root, key, name).has_value();
}

bool DeleteValue(RootKey root, const QString& key, const QString& name)
{
    return TheRegistry().DeleteValue(root, key, name);
}

bool DeleteKey(RootKey root, const QString& key)
{
    return TheRegistry().DeleteKey(root, key);
}

void BatchRegistryChanges(const std::function<void()>& work)
{
    bool ran = false;
    TheRegistry().Update([&](IRegistry&) {
        ran = true;
        work();
        return true;
    });
    if (!ran)
        work();
}

int ExportRegistryKey(const QString& file, RootKey root, const QString& key)
{
    const std::optional<QByteArray> body = ExportBody(root, key);
    if (!body)
        return recKeyMissing;
    return WriteFile(file, QByteArray(kRegEdit4Header) + '\n' + *body) ? recDone : recFailed;
}

int ExportRegistryKeys(const QString& file, const TRegistryKeys& keys)
{
    if (keys.Count() == 0)
        return recDone;
    if (keys.Count() == 1)
        return ExportRegistryKey(file, keys.Get(0).Root, keys.Get(0).Key);
    QByteArray merged = QByteArray(kRegEdit4Header) + '\n';
    int code = recDone;
    for (int i = 0; i < keys.Count(); ++i) {
        const std::optional<QByteArray> body = ExportBody(keys.Get(i).Root, keys.Get(i).Key);
        code = body ? recDone : recKeyMissing;
        if (body)
            merged += *body;
    }
    return WriteFile(file, merged) ? code : recFailed;
}

int ImportRegistryFile(const QString& file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        qCWarning(lcRegistryFunctions) << "cannot read" << file << in.errorString();
        return recFailed;
    }
    QString error;
    const std::optional<QList<TRegFileSection>> sections = ParseRegFile(in.readAll(), &error);
    if (!sections) {
        qCWarning(lcRegistryFunctions) << "not a registry file:" << file << error;
        return recFailed;
    }
    const bool applied = TheRegistry().Update(
        [&](IRegistry& registry) { return ApplyRegFileSections(registry, *sections); });
    return applied ? recDone : recFailed;
}
