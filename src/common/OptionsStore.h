#pragma once

#include "common/OptionsSnapshot.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <span>
#include <variant>

// The settings in the store: every stored option is one row of OptionTable(), which drives
// loading, saving and the message switches. Values live under HKEY_CURRENT_USER in the
// program's settings key; booleans and numbers are REG_DWORD, texts REG_SZ, the list of portable
// search folders one REG_SZ text joined with "|".

// Whose settings: the key under HKEY_CURRENT_USER, and the program's name, which is part of the
// default data folder.
struct TSettingsLocation
{
    QString Key; // "\Software\Dunmarel Software\Kavoren\"
    QString ProgramName;

    // The product's own settings.
    static TSettingsLocation Kavoren();
    // The subkey of the do-not-show-again flags: Key + "Messages\".
    QString MessagesKey() const;
};

// A field of the snapshot, as a row of the table reaches it.
using TOptionField =
    std::variant<bool*, uint8_t*, uint16_t*, TEncryptionMethod*, QString*, QStringList*>;

// What a stored number outside [Low, High] is read as, on either side.
enum class TOutOfRange : uint8_t
{
    Nearest, // the bound it crossed
    Lowest,  // Low
    Default, // the option's default
};

struct TOptionRange
{
    int Low = 0;
    int High = 0;
    TOutOfRange Below = TOutOfRange::Nearest;
    TOutOfRange Above = TOutOfRange::Nearest;

    int Apply(int stored, int def) const;
};

// One stored option. Its default is the field's value in DefaultOptions().
struct TOptionEntry
{
    const char* Name; // the value's name under the settings key
    TOptionField (*Field)(TOptionsSnapshot& options);
    TOptionRange Range = {}; // numbers only
    bool Folder = false;     // a text that always ends with "/" unless empty
    // One of the switches that the options dialog's "show all messages again" turns back on.
    bool MessageSwitch = false;
    // Do-not-show-again flags under "Messages\" that hide the same message: loading reads the
    // switch as off while one of them is set; saving the switch on deletes them.
    std::array<uint16_t, 2> MessageFlags = {};
};

// Every stored option, in the order the values are first written to the store.
std::span<const TOptionEntry> OptionTable();

// The settings of a first start: the snapshot's own initial values, with the folders that depend
// on the user's environment (data folder, backup and restore folders, temporary folder).
TOptionsSnapshot DefaultOptions(const TSettingsLocation& location);

// What a load does with a value that is not in the store.
enum class TMissingOption : uint8_t
{
    UseDefault,   // take the default, write nothing
    WriteDefault, // take the default and write it to the store (the window's first start)
};

// Reads every option of the table: a number outside its range is corrected, folders get their
// trailing "/", a switch hidden by a do-not-show-again flag reads as off; a missing value or one
// of another type gives the default. The add-on's state (AddOnInstalled, AddOnActive) is not
// stored and stays false. With WriteDefault the writes are saved once, at the end.
TOptionsSnapshot ReadOptions(const TSettingsLocation& location, TMissingOption missing);

// The settings as the command line takes them: reads only, never writes the store and never
// talks to the add-on, so that a scheduled run cannot overwrite what an open options dialog
// holds.
inline TOptionsSnapshot
LoadOptionsSnapshot(const TSettingsLocation& location = TSettingsLocation::Kavoren())
{
    return ReadOptions(location, TMissingOption::UseDefault);
}

// Writes every option of the table (one save of the store), then deletes the do-not-show-again
// flags of every message switch that is on. Write failures are ignored.
void WriteOptions(const TOptionsSnapshot& options, const TSettingsLocation& location);

// Turns every message switch on, in the store and in options, and deletes all do-not-show-again
// flags (the whole "Messages\" key).
void RestoreAllMessages(TOptionsSnapshot& options, const TSettingsLocation& location);
