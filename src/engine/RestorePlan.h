#pragma once

#include "engine/BackupJob.h"
#include "engine/MailStoreSelection.h"
#include "engine/ParameterFile.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>

class TAppProfile;
class TBCFirefoxBM;
class TJobReporter;

// Position of the categories the restore treats specially.
inline constexpr int kSignatureCategory = 10;
inline constexpr int kFirefoxBookmarksCategory = 20;

// Which backed-up Firefox profile goes into which existing one: with one profile on each side
// the one into the other; otherwise by equal names, and a profile without a namesake is left
// out (-1).
QList<qint16> MapFirefoxProfiles(const QStringList& backupNames, const QStringList& targetNames);

// How the preset restores the stores of the chosen mail folder categories.
enum class TMailRestorePreset
{
    NewStores,   // a new store for a store with accounts, the import folder for one without
    Override,    // replaces the first existing store the target profile offers
    ImportFolder // into the import folder of the first store the target profile offers
};

// Why the preset's mode cannot be given to a store.
enum class TStoreModeRefusal
{
    NoImportFolder,   // a store without accounts (no new store) that has no import folder
    NoStoreToReplace, // the target profile has no store the store could replace
    ImportNotOffered, // only local-folders and POP3 stores go into an import folder
};

struct TStoreModeProblem
{
    TStoreModeRefusal Refusal;
    int Category = 0;
    QString StoreName;
};

// What the preset could not do as asked.
struct TRestorePresetResult
{
    // Categories asked for of which the backup holds nothing; they are left out.
    QList<int> WithoutData;
    // Stores the mode cannot apply to, in category and store order; they stay unrestored.
    QList<TStoreModeProblem> Problems;
};

// What a restore takes from a backup and where it goes: the categories, every backed-up mail
// store with its restore mode and target, the folder of the signature files and which
// backed-up Firefox profile goes into which existing one. The restore wizard shows and edits a
// plan, kvb builds one from its options; both check it with Validate before the restore.
//
// A new plan is what the wizard shows first: nothing chosen, every store at "no restoration"
// (its accounts and folders remembered as checked, so that choosing a mode takes them all),
// the Firefox profiles mapped by name. Both profiles must outlive the plan, and the target's
// categories must not be rebuilt while it exists: it points at their stores.
class TRestorePlan
{
public:
    TRestorePlan(TAppProfile& backup, TAppProfile& target, TJobReporter& reporter);

    TAppProfile& BackupProfile() const { return m_backup; }
    TAppProfile& TargetProfile() const { return m_target; }

    // One flag per category of the backup; the mail folder categories are chosen through
    // their stores and modes instead.
    TBoolArray CategoryFlags;
    // Per mail folder category the backed-up stores; a local-folders or POP3 store may go to
    // the target's stores of either kind, the others to stores of their own kind.
    std::array<TMailStoreGroupChoice, kMailCategoryCount> MailGroups;
    // Where the signature files go; empty: the fallback restore folder.
    QString SignatureFolder;
    // Per backed-up Firefox profile the index of the existing profile it goes into, or -1.
    QList<qint16> FirefoxMap;

    bool CategoryHasData(int index) const;
    bool IsCategorySelected(int index) const;
    bool AnyCategorySelected() const;
    // Whether the backup holds mail stores (the wizard's mail store page is shown) and other
    // data (its data page is shown).
    bool HasMailData() const;
    bool HasOtherData() const;

    // The folder the preset gives the signature files: "signatures" in the target profile.
    QString DefaultSignatureFolder() const;
    // A folder for store as a new store where Thunderbird would make it (Mail/, ImapMail/ or
    // News/ by its kind, named after its folder in the source profile; Mail/Feeds for feeds),
    // not yet on disk nor chosen for another store of this plan.
    QString ProposedNewStoreFolder(const TMailStoreChoice& store) const;

    // kvb's defaults: the categories asked for (every one with data when none are given), in
    // the mail folder categories every store with all its accounts and folders in the mode of
    // preset, the signature files into DefaultSignatureFolder, the Firefox profiles by name.
    // What was chosen before is dropped first.
    TRestorePresetResult ApplyPreset(TMailRestorePreset preset,
                                     const std::optional<QList<int>>& categories = std::nullopt);
    // Gives one store the preset's mode; the refusal when the mode cannot apply to it (the
    // store is left as it was then).
    std::optional<TStoreModeRefusal> ApplyMailPreset(TMailStoreChoice& store,
                                                     TMailRestorePreset preset);

    // The Firefox profiles in the backup and on this computer, in the order FirefoxMap uses.
    QStringList FirefoxBackupProfiles() const;
    QStringList FirefoxTargetProfiles() const;
    // The backed-up Firefox profiles that FirefoxMap leaves out.
    QStringList UnmatchedFirefoxProfiles() const;

    // Every store of the five mail folder categories, in category and store order.
    QList<const TMailStoreChoice*> Stores() const;
    // The targets and modes of the stores (24472 with 24470, 24471, 24473); true when they are
    // wrong and the message has been shown.
    bool ValidateRestoreSettings() const;
    // The stores' settings, then that something is chosen at all (10262); true when the
    // restore may start.
    bool Validate() const;
    // When the signatures are restored: whether their folder can be made (the restore makes it
    // with the files); 2006 when not (a file in its place, no permission). Returns whether the
    // restore may go on.
    bool CheckSignatureFolder() const;

private:
    TBCFirefoxBM* Firefox(TAppProfile& profile) const;

    TAppProfile& m_backup;
    TAppProfile& m_target;
    TJobReporter& m_reporter;
};
