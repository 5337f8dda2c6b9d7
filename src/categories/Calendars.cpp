/*
 * Backs up and restores the calendar files of a profile together with the "calendar" preferences
 * that describe them. The preferences travel as text lines in the comment of each archive entry,
 * so they need at least one file to be carried. After extraction, FinishExtraction reads them back
 * from the first entry, rewrites file URLs from the source profile to the target and replaces the
 * target's calendar branch.
 */
#include "categories/Calendars.h"

#include "categories/ProfileAccess.h"
#include "common/FileFunctions.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "format/FileInfoIni.h"
#include "prefs/PrefsFile.h"

#include <QUrl>

namespace {

const QString kPrefsRoot = QStringLiteral("calendar");
const QString kInfoSection = QStringLiteral("TBLightningCalendarsInfos");

QString FileUrlOfFolder(const QString& folder)
{
    return QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded);
}

} // namespace

void TTBLightningCalendars::InitCategory()
{
    CategoryID = QStringLiteral("TB_LightningCalendars");
    CategoryName = GetString(sidCatCalendars);
    ArchiveFolder = QStringLiteral("Calendars/Lightning/");
}

void TTBLightningCalendars::CollectProfileFiles()
{
    Directory = ProfileFolder(*this);
    if (Directory.isEmpty())
        return;
    if (FileExistsQuiet(Directory + QStringLiteral("storage.sdb")))
        Files.append(Directory + QStringLiteral("storage.sdb"));
    Files.append(FindFiles(Directory + QStringLiteral("calendar-data/"), {QStringLiteral("*")}));
}

// Each entry gets the same preference lines, which is why FinishExtraction can take them from
// whichever entry comes first. Without preferences the section is still written, with an empty
// list.
QString TTBLightningCalendars::GetEntryComment(const QString& fileName)
{
    const QString comment = TCSMFFileCategory::GetEntryComment(fileName);
    const TTBPrefsFile* prefs = ProfilePrefs(*this);
    TFileInfoIni section;
    section.WriteStrings(kInfoSection, QStringLiteral("PrefsLines"),
                         prefs ? prefs->GetKeyLines(kPrefsRoot, true) : QStringList(), true);
    return AppendCommentSection(comment, section);
}

bool TTBLightningCalendars::FinishExtraction()
{
    RemoveStaleSqliteCompanions(RestoredFiles);
    TTBPrefsFile* target = TargetPrefs(*this);
    const std::unique_ptr<TFileInfoIni> infos =
        Files.isEmpty() ? nullptr : EntryInfos(*this, Files.first());
    // A backup without recorded preferences is no failure: the files are restored and the target's
    // preferences stay untouched.
    if (!target || !infos || !infos->HasSection(kInfoSection))
        return true;

    QStringList lines = infos->ReadStrings(kInfoSection, QStringLiteral("PrefsLines"));
    // The source profile: the recorded original path without the part below the profile.
    const QString original =
        infos->ReadString(QStringLiteral("BasicInfos"), QStringLiteral("OriginalFilename"));
    const QString relative = Files.first().mid(ArchiveFolder.size());
    // From "/home/u/p/calendar-data/local.sqlite" the 26 characters of
    // "calendar-data/local.sqlite" are cut, leaving "/home/u/p/". If the original path does not
    // end that way, the source folder is unknown and the lines are used unchanged.
    if (!RestorePath.isEmpty() && original.endsWith(relative) && original.size() > relative.size())
        lines = RebaseCalendarPrefsLines(lines, original.left(original.size() - relative.size()),
                                         RestorePath);

    const auto source = TTBPrefsFile::CreateFromLines(lines);
    const TTBPrefsNode* node = source->FindNode(kPrefsRoot);
    if (!node)
        return true;
    // Deleting first keeps old target calendars from mixing with the restored ones. It comes after
    // the node test, so a backup without a calendar branch cannot wipe the target's.
    target->DeleteKey(kPrefsRoot, true);
    return target->CopyNode(kPrefsRoot, node);
}

QStringList RebaseCalendarPrefsLines(const QStringList& lines, const QString& sourceProfile,
                                     const QString& targetProfile)
{
    if (sourceProfile.isEmpty() || sourceProfile == targetProfile)
        return lines;
    const QString from = FileUrlOfFolder(sourceProfile);
    const QString to = FileUrlOfFolder(targetProfile);
    QStringList rebased;
    rebased.reserve(lines.size());
    for (const QString& line : lines) {
        QString copy = line;
        rebased.append(copy.replace(from, to));
    }
    return rebased;
}

// Only the archive folder differs; the CategoryID stays the same, so this category can be paired
// with a TTBLightningCalendars target.
void TTBLightningCalendarsVx::InitCategory()
{
    TTBLightningCalendars::InitCategory();
    ArchiveFolder = QStringLiteral("Benutzerdaten/Kalender/");
}
