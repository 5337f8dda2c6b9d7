/*
 * Carries chosen preference subtrees of a profile through a backup as one small prefs file, beside
 * whole files of the profile folder. For a backup, keys and value lines are collected first, then
 * written to a temporary file that joins Files, and FinishBackup removes it again. For a restore,
 * that file is extracted to a temporary folder while the other files go straight into the target
 * profile, and FinishExtraction then merges the preferences into the target's. The concrete
 * categories supply roots and names in InitCategory, which has to run before anything is
 * collected.
 */
#include "categories/PrefsCategories.h"

#include "categories/ProfileAccess.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "format/FileStructure.h"
#include "prefs/PrefsFile.h"

#include <QFile>
#include <QFileInfo>

void TBasicTBPrefsCategory::CollectProfileFiles()
{
    // The profile files are taken even when no preferences can be reached, which ends the method
    // just below.
    Files = ExistingFilesNamed(ProfileFolder(*this), ProfileFileNames);
    const TTBPrefsFile* prefs = ProfilePrefs(*this);
    if (!prefs)
        return;
    for (const QString& root : std::as_const(PrefRoots)) {
        // A root may name a subtree, a single value or both, so it is looked up both ways. Its
        // keys go to CollectedKeys, while a value at the root itself, as with "mail.uidensity", is
        // kept as a finished line and later handed to the writer as an extra line.
        CollectedKeys.append(prefs->GetKeyWithChildren(root, true));
        if (const TTBPrefsValue* value = prefs->FindValue(root))
            CollectedValueLines.append(value->ToLine());
    }
}

void TBasicTBPrefsCategory::CollectBackupFiles()
{
    // The prefs entry is looked for first; names the archive lacks are left out, so a partial
    // backup just gives a shorter list.
    Files = ArchiveEntriesNamed(*this, QStringList{PrefsFileName} + ProfileFileNames);
}

bool TBasicTBPrefsCategory::HasData() const
{
    // Until PrepareBackupFiles has run, a profile may have preferences to save while Files is
    // still empty, so collected keys and lines count as data too. For a backup only its entries
    // count.
    return !Files.isEmpty() ||
           (!FromBackup && (!CollectedKeys.isEmpty() || !CollectedValueLines.isEmpty()));
}

bool TBasicTBPrefsCategory::IsPrefsFile(const QString& file) const
{
    // Only the last path part is compared, so the archive entry and the extracted temporary file
    // are both recognised.
    return QFileInfo(file).fileName() == PrefsFileName;
}

void TBasicTBPrefsCategory::PrepareBackupFiles()
{
    // A set m_prefsFile means the file is already written and listed; a second call then does
    // nothing, which keeps it from entering Files twice.
    if (FromBackup || (CollectedKeys.isEmpty() && CollectedValueLines.isEmpty()) ||
        !m_prefsFile.isEmpty())
        return;
    // This throws when the file cannot be written, in which case Files and m_prefsFile stay as
    // they were.
    m_prefsFile = WritePrefsForBackup(*this, CollectedKeys, CollectedValueLines, PrefsFileName);
    Files.prepend(m_prefsFile);
}

void TBasicTBPrefsCategory::FinishBackup()
{
    // Only the file written for the backup goes; the profile's own files stay where they are.
    if (m_prefsFile.isEmpty())
        return;
    QFile::remove(m_prefsFile);
    Files.removeAll(m_prefsFile);
    // Clearing the path makes a repeated call harmless and lets a later backup write the file
    // anew.
    m_prefsFile.clear();
}

QString TBasicTBPrefsCategory::GetRestoreFileName(const QString& entryName,
                                                  const QStringList& usedNames)
{
    Q_UNUSED(usedNames);
    CheckContainsFile(entryName);
    const QString name = QFileInfo(entryName).fileName();
    // The prefs file is only the source of a merge, so it goes to the temporary folder and not
    // into the profile.
    if (IsPrefsFile(entryName))
        return RestorePathBelow(RestoreTempPath, name, entryName);
    return RestorePathBelow(TargetCategory ? ProfileFolder(*TargetCategory) : QString(), name,
                            entryName);
}

// Gives false when at least one prefs file could not be merged completely; such a file stays on
// disk and is listed in FailedFiles, whereas a merged one is deleted.
bool TBasicTBPrefsCategory::FinishExtraction()
{
    FailedFiles.clear();
    QStringList profileFiles;
    TTBPrefsFile* target = TargetPrefs(*this);
    for (const QString& file : std::as_const(RestoredFiles)) {
        if (!IsPrefsFile(file)) {
            profileFiles.append(file);
            continue;
        }
        // A listed file that is not on disk is passed over without counting as failed.
        if (!QFileInfo(file).isFile())
            continue;
        BeforePrefsImport(file);
        // Without target preferences nothing can be merged, so the file counts as failed from the
        // start.
        bool imported = target != nullptr;
        if (target)
            try {
                const TTBPrefsFile source(file);
                // A root the backup does not hold stays as the target has it.
                for (const QString& root : std::as_const(PrefRoots)) {
                    // The copy stands left of && so that it runs even after an earlier root
                    // failed, while that failure still sticks.
                    if (const TTBPrefsValue* value = source.FindValue(root))
                        imported = target->CopyValue(root, *value) && imported;
                    const TTBPrefsNode* node = source.FindNode(root);
                    if (!node)
                        continue;
                    // The target's subtree goes before the copy, otherwise keys the backup lacks
                    // would survive: with tags a and b in the target and only a in the backup, b
                    // would remain.
                    target->DeleteKey(root, DeleteWithChildren);
                    if (!target->CopyNode(root, node))
                        imported = false;
                }
            } catch (const EPrefsFileNotFound&) {
                imported = false;
            }
        if (imported)
            QFile::remove(file);
        else
            FailedFiles.append(file);
    }
    // Runs once after the loop because it needs the complete list: a companion restored along with
    // its database must not be taken for a leftover.
    RemoveStaleSqliteCompanions(profileFiles);
    return FailedFiles.isEmpty();
}

// Does nothing here. An override sees the extracted file before it is parsed, so changes it makes
// to the file on disk are part of the import.
void TBasicTBPrefsCategory::BeforePrefsImport(const QString& fileName)
{
    Q_UNUSED(fileName);
}

void TTBMailTags::InitCategory()
{
    CategoryID = QStringLiteral("TB_MailTags");
    CategoryName = GetString(sidCatMailTags);
    // TTBSettings uses the same archive folder, so the two categories are told apart by
    // PrefsFileName alone, which must stay different.
    ArchiveFolder = QStringLiteral("PrefsData/");
    PrefRoots = {QStringLiteral("mailnews.tags")};
    PrefsFileName = QStringLiteral("MailTags.prefs");
}

void TTBSettings::InitCategory()
{
    CategoryID = QStringLiteral("TB_Settings");
    CategoryName = GetString(sidCatSettings);
    ArchiveFolder = QStringLiteral("PrefsData/");
    // What the settings pages and the views change. Accounts, identities and outgoing servers
    // (mail.account, mail.identity, mail.server.<key>, mail.smtpserver, mail.outgoingserver) are
    // imported with the mail folders, address book directories with the address books, tags and
    // calendars by their own categories: none of them is listed here, so that nothing is
    // restored twice.
    PrefRoots = {QStringLiteral("browser"),
                 QStringLiteral("font"),
                 QStringLiteral("intl"),
                 QStringLiteral("layout.spellcheckDefault"),
                 QStringLiteral("spellchecker.dictionary"),
                 QStringLiteral("privacy.donottrackheader"),
                 QStringLiteral("mail.addr_book"),
                 QStringLiteral("mail.biff"),
                 QStringLiteral("mail.chat"),
                 QStringLiteral("mail.close_message_window"),
                 QStringLiteral("mail.collect_addressbook"),
                 QStringLiteral("mail.collect_email_address_outgoing"),
                 QStringLiteral("mail.compose"),
                 QStringLiteral("mail.default_html_action"),
                 QStringLiteral("mail.display_glyph"),
                 QStringLiteral("mail.dsn"),
                 QStringLiteral("mail.fixed_width_messages"),
                 QStringLiteral("mail.forward_message_mode"),
                 QStringLiteral("mail.incorporate.return_receipt"),
                 QStringLiteral("mail.inline_attachments"),
                 QStringLiteral("mail.mdn"),
                 QStringLiteral("mail.minimizeToTray"),
                 QStringLiteral("mail.openMessageBehavior"),
                 QStringLiteral("mail.pane_config"),
                 QStringLiteral("mail.phishing"),
                 QStringLiteral("mail.prompt_purge_threshhold"),
                 QStringLiteral("mail.purge_threshhold_mb"),
                 QStringLiteral("mail.quoted_graphical"),
                 QStringLiteral("mail.quoted_size"),
                 QStringLiteral("mail.quoted_style"),
                 QStringLiteral("mail.receipt"),
                 QStringLiteral("mail.server.default"),
                 QStringLiteral("mail.showCondensedAddresses"),
                 QStringLiteral("mail.spam"),
                 QStringLiteral("mail.SpellCheckBeforeSend"),
                 QStringLiteral("mail.startup"),
                 QStringLiteral("mail.strictly_mime"),
                 QStringLiteral("mail.tabs"),
                 QStringLiteral("mail.threadpane"),
                 QStringLiteral("mail.uidensity"),
                 QStringLiteral("mail.uifontsize"),
                 QStringLiteral("mail.warn_on_send_accel_key"),
                 QStringLiteral("mail.winsearch"),
                 QStringLiteral("mailnews.default_news_sort_order"),
                 QStringLiteral("mailnews.default_news_sort_type"),
                 QStringLiteral("mailnews.default_sort_order"),
                 QStringLiteral("mailnews.default_sort_type"),
                 QStringLiteral("mailnews.default_view_flags"),
                 QStringLiteral("mailnews.display"),
                 QStringLiteral("mailnews.mark_message_read"),
                 QStringLiteral("mailnews.message_display"),
                 QStringLiteral("mailnews.quotingPrefs"),
                 QStringLiteral("mailnews.reply_header_type"),
                 QStringLiteral("mailnews.send_default_charset"),
                 QStringLiteral("mailnews.sendInBackground"),
                 QStringLiteral("mailnews.start_page"),
                 QStringLiteral("mailnews.start_page_override"),
                 QStringLiteral("mailnews.ui"),
                 QStringLiteral("mailnews.view_default_charset"),
                 QStringLiteral("msgcompose")};
    PrefsFileName = QStringLiteral("Settings.prefs");
    // Preferences the user wrote by hand, and the sites and senders allowed remote content.
    ProfileFileNames = QStringList{QStringLiteral("user.js"), QStringLiteral("permissions.sqlite")} +
                       SqliteCompanionNames(QStringLiteral("permissions.sqlite"), false);
}

void TTBSettingsVx::InitCategory()
{
    // The base has to run first, since the lines below replace some of what it sets; its PrefRoots
    // stay in force, so the same subtrees are imported from older backups.
    TTBSettings::InitCategory();
    ArchiveFolder = QStringLiteral("Benutzerdaten/");
    PrefsFileName = QStringLiteral("Einstellungen.kvz");
    ProfileFileNames.clear(); // the older format carried preferences only
}
