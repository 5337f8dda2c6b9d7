#include "common/OptionsStore.h"

#include "common/RegistryFunctions.h"
#include "common/StringIds.h"
#include "common/SystemFunctions.h"
#include "common/TextFunctions.h"

#include <type_traits>

namespace {

constexpr RootKey kRoot = RootKey::CurrentUser;
constexpr char16_t kListSeparator = u'|';
constexpr int kWord = 0xFFFF;

// The row's way to its field: a function without captures, so the table stays a plain array.
#define OPTION_FIELD(member) [](TOptionsSnapshot& o) -> TOptionField { return &o.member; }

const TOptionEntry kOptionTable[] = {
    {.Name = "OpenInViewer", .Field = OPTION_FIELD(OpenInViewer)},
    {.Name = "AppDataFolder", .Field = OPTION_FIELD(AppDataFolder), .Folder = true},
    {.Name = "DefaultBackupFolder",
     .Field = OPTION_FIELD(Options.DefaultBackupFolder),
     .Folder = true},
    {.Name = "RecentBackupFolder",
     .Field = OPTION_FIELD(Options.RecentBackupFolder),
     .Folder = true},
    {.Name = "UseRecentBackupFolder", .Field = OPTION_FIELD(Options.UseRecentBackupFolder)},
    {.Name = "DefaultRestoreFolder",
     .Field = OPTION_FIELD(Options.DefaultRestoreFolder),
     .Folder = true},
    {.Name = "RecentRestoreFolder",
     .Field = OPTION_FIELD(Options.RecentRestoreFolder),
     .Folder = true},
    {.Name = "UseRecentRestoreFolder", .Field = OPTION_FIELD(Options.UseRecentRestoreFolder)},
    {.Name = "TempFolder", .Field = OPTION_FIELD(Options.TempFolder), .Folder = true},
    // A level the ZIP layer does not know stores rather than guessing.
    {.Name = "CompressionLevel",
     .Field = OPTION_FIELD(Options.CompressionLevel),
     .Range = {0, 9, TOutOfRange::Lowest, TOutOfRange::Lowest}},
    {.Name = "DoEnctyption", .Field = OPTION_FIELD(Options.DoEnctyption)},
    {.Name = "DoCRCCheck", .Field = OPTION_FIELD(Options.DoCRCCheck)},
    {.Name = "DoCompleteCheck", .Field = OPTION_FIELD(Options.DoCompleteCheck)},
    {.Name = "AllwaysDoManualBackup", .Field = OPTION_FIELD(Options.AllwaysDoManualBackup)},
    {.Name = "DoSilentBackup", .Field = OPTION_FIELD(DoSilentBackup)},
    {.Name = "DoDeleteCount", .Field = OPTION_FIELD(DoDeleteCount)},
    {.Name = "DoDeleteAge", .Field = OPTION_FIELD(DoDeleteAge)},
    {.Name = "DeleteCount", .Field = OPTION_FIELD(DeleteCount), .Range = {0, kWord}},
    {.Name = "DeleteAge", .Field = OPTION_FIELD(DeleteAge), .Range = {0, kWord}},
    {.Name = "ShowAppActiveMsg",
     .Field = OPTION_FIELD(ShowAppActiveMsg),
     .MessageSwitch = true,
     .MessageFlags = {sidMsgAppActive}},
    {.Name = "ShowOverrideBackupMsg",
     .Field = OPTION_FIELD(ShowOverrideBackupMsg),
     .MessageSwitch = true},
    {.Name = "ShowOverrideExistingMsg",
     .Field = OPTION_FIELD(ShowOverrideExistingMsg),
     .MessageSwitch = true},
    {.Name = "ShowConfirmCancelMsg",
     .Field = OPTION_FIELD(ShowConfirmCancelMsg),
     .MessageSwitch = true,
     .MessageFlags = {sidMsgCloseBackupWizard, sidMsgCloseRestoreWizard}},
    {.Name = "ShowParamfileInfoPage",
     .Field = OPTION_FIELD(ShowParamfileInfoPage),
     .MessageSwitch = true},
    {.Name = "DoAutoRun", .Field = OPTION_FIELD(DoAutoRun)},
    {.Name = "CloseOnlyWhenInactive", .Field = OPTION_FIELD(CloseOnlyWhenInactive)},
    {.Name = "DoUpdateSearch", .Field = OPTION_FIELD(DoUpdateSearch)},
    // An interval of 0 days would search at every start.
    {.Name = "SearchInterval",
     .Field = OPTION_FIELD(SearchInterval),
     .Range = {1, kWord, TOutOfRange::Default, TOutOfRange::Nearest}},
    {.Name = "UseProxySettings", .Field = OPTION_FIELD(UseProxySettings)},
    {.Name = "ProxyUsername", .Field = OPTION_FIELD(ProxyUsername)},
    // The store is the user's own file, readable by the owner only.
    {.Name = "ProxyPassword", .Field = OPTION_FIELD(ProxyPassword)},
    {.Name = "ProxyPort", .Field = OPTION_FIELD(ProxyPort), .Range = {0, kWord}},
    {.Name = "ProxyName", .Field = OPTION_FIELD(ProxyName)},
    {.Name = "EncryptionMethod",
     .Field = OPTION_FIELD(EncryptionMethod),
     .Range = {emZipCrypto, emAes256, TOutOfRange::Default, TOutOfRange::Default}},
    {.Name = "TBPortableSearchPath", .Field = OPTION_FIELD(PortableSearchPaths)},
};

#undef OPTION_FIELD

template <class... F> struct TOverloaded : F...
{
    using F::operator()...;
};
// Spelled out for compilers that do not deduce an aggregate's arguments yet (clang before 17).
template <class... F> TOverloaded(F...) -> TOverloaded<F...>;

// A do-not-show-again flag: missing (or unreadable) means "show".
bool MessageFlagShows(const QString& messagesKey, uint16_t id)
{
    return ReadInteger(kRoot, messagesKey, QString::number(id), false, 1) != 0;
}

void ReadEntry(const TOptionEntry& entry, TOptionsSnapshot& options, TOptionsSnapshot& defaults,
               const TSettingsLocation& location, bool create)
{
    const QString& key = location.Key;
    const QString name = QString::fromLatin1(entry.Name);
    const TOptionField def = entry.Field(defaults);
    std::visit(TOverloaded{
                   [&](bool* field) {
                       *field = ReadBool(kRoot, key, name, create, *std::get<bool*>(def));
                   },
                   [&](QString* field) {
                       QString text;
                       ReadString(kRoot, key, name, text, create, *std::get<QString*>(def));
                       *field = entry.Folder ? IncludeTrailingBackslash(text) : text;
                   },
                   [&](QStringList* field) {
                       QString text;
                       ReadString(kRoot, key, name, text, create,
                                  std::get<QStringList*>(def)->join(kListSeparator));
                       *field = text.split(kListSeparator, Qt::SkipEmptyParts);
                   },
                   [&](auto* field) {
                       using T = std::remove_pointer_t<decltype(field)>;
                       const int fallback = int(*std::get<T*>(def));
                       *field = T(entry.Range.Apply(ReadInteger(kRoot, key, name, create, fallback),
                                                    fallback));
                   },
               },
               entry.Field(options));

    if (entry.MessageFlags[0] != 0) {
        bool& shown = *std::get<bool*>(entry.Field(options));
        for (const uint16_t id : entry.MessageFlags)
            if (id != 0)
                shown = shown && MessageFlagShows(location.MessagesKey(), id);
    }
}

void WriteEntry(const TOptionEntry& entry, TOptionsSnapshot& options, const QString& key)
{
    const QString name = QString::fromLatin1(entry.Name);
    std::visit(
        TOverloaded{
            [&](bool* field) { WriteBool(kRoot, key, name, *field); },
            [&](QString* field) { WriteString(kRoot, key, name, *field); },
            [&](QStringList* field) { WriteString(kRoot, key, name, field->join(kListSeparator)); },
            [&](auto* field) { WriteInteger(kRoot, key, name, int(*field)); },
        },
        entry.Field(options));
}

} // namespace

TSettingsLocation TSettingsLocation::Kavoren()
{
    return {QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\"), QStringLiteral("Kavoren")};
}

QString TSettingsLocation::MessagesKey() const
{
    QString key = Key;
    if (!key.endsWith(QLatin1Char('\\')))
        key += QLatin1Char('\\');
    return key + QStringLiteral("Messages\\");
}

int TOptionRange::Apply(int stored, int def) const
{
    const auto outside = [&](TOutOfRange rule, int bound) {
        switch (rule) {
        case TOutOfRange::Lowest:
            return Low;
        case TOutOfRange::Default:
            return def;
        case TOutOfRange::Nearest:
            break;
        }
        return bound;
    };
    if (stored < Low)
        return outside(Below, Low);
    if (stored > High)
        return outside(Above, High);
    return stored;
}

std::span<const TOptionEntry> OptionTable()
{
    return kOptionTable;
}

TOptionsSnapshot DefaultOptions(const TSettingsLocation& location)
{
    TOptionsSnapshot options;
    options.AppDataFolder =
        ::AppDataFolder() + QStringLiteral("Dunmarel/") + location.ProgramName + QLatin1Char('/');
    options.Options.DefaultBackupFolder = DocumentsFolder() + QStringLiteral("Backups/");
    options.Options.DefaultRestoreFolder = options.Options.DefaultBackupFolder;
    options.Options.TempFolder = ::TempFolder();
    return options;
}

TOptionsSnapshot ReadOptions(const TSettingsLocation& location, TMissingOption missing)
{
    TOptionsSnapshot defaults = DefaultOptions(location);
    TOptionsSnapshot options;
    const auto readAll = [&](bool create) {
        for (const TOptionEntry& entry : kOptionTable)
            ReadEntry(entry, options, defaults, location, create);
    };
    if (missing == TMissingOption::WriteDefault)
        // A first start writes every default: the store is saved once, not once per value.
        BatchRegistryChanges([&] { readAll(true); });
    else
        readAll(false);
    return options;
}

void WriteOptions(const TOptionsSnapshot& options, const TSettingsLocation& location)
{
    TOptionsSnapshot values = options; // the table's fields are reached through a mutable object
    // One save of the store for all values: quicker, and never half of them written.
    BatchRegistryChanges([&] {
        for (const TOptionEntry& entry : kOptionTable)
            WriteEntry(entry, values, location.Key);
        // A switch turned on in the dialog re-enables the message even when the user had turned
        // it off in the message itself.
        for (const TOptionEntry& entry : kOptionTable) {
            if (entry.MessageFlags[0] == 0 || !*std::get<bool*>(entry.Field(values)))
                continue;
            for (const uint16_t id : entry.MessageFlags)
                if (id != 0)
                    DeleteValue(kRoot, location.MessagesKey(), QString::number(id));
        }
    });
}

void RestoreAllMessages(TOptionsSnapshot& options, const TSettingsLocation& location)
{
    BatchRegistryChanges([&] {
        for (const TOptionEntry& entry : kOptionTable) {
            if (!entry.MessageSwitch)
                continue;
            *std::get<bool*>(entry.Field(options)) = true;
            WriteBool(kRoot, location.Key, QString::fromLatin1(entry.Name), true);
        }
        DeleteKey(kRoot, location.MessagesKey());
    });
}
