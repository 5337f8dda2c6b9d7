/*
 * Turns the command line options that describe a backup into a prepared TBackupJob. Define
 * declares the options and MakeJob reads them: level and checks go into a copy of the program
 * options, then the profile, the categories and the target are set on the job. ParseCategoryList
 * translates the category list into indexes of the profile's categories. Unusable input ends in an
 * exception, while a listed category without data only raises the warned flag.
 */
#include "cli/BackupChoices.h"

#include "categories/BackupCategory.h"
#include "categories/WindowsDataCategories.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "engine/BackupJob.h"
#include "engine/JobReporter.h"
#include "target/ThunderbirdApplication.h"

#include <QDate>
#include <QFileInfo>

void TBackupChoices::Define(QCommandLineParser& parser)
{
    parser.addOptions({
        {QStringLiteral("profile"), QStringLiteral("Profile id or name (default profile)."),
         QStringLiteral("X")},
        {QStringLiteral("to"), QStringLiteral("Folder of the backup file."),
         QStringLiteral("FOLDER")},
        {QStringLiteral("name"), QStringLiteral("File name; an existing file is replaced."),
         QStringLiteral("N")},
        {QStringLiteral("comment"), QStringLiteral("Comment stored in the backup."),
         QStringLiteral("TEXT")},
        {QStringLiteral("categories"),
         QStringLiteral("Comma-separated category numbers or ids (kvb categories)."),
         QStringLiteral("LIST")},
        {QStringLiteral("level"), QStringLiteral("Compression level 0-9."), QStringLiteral("0-9")},
        {QStringLiteral("password-file"),
         QStringLiteral("Protect the backup with the first line of F."), QStringLiteral("F")},
        {QStringLiteral("no-verify"), QStringLiteral("Skip the CRC and completeness checks.")},
        {QStringLiteral("yes"), QStringLiteral("Answer questions with yes.")},
    });
}

// Keeps the order of the list and any duplicates. With the ids "A", "" and "C", the list "2, a"
// gives 2 and 0, while "1" is refused because its id is empty and "3" because it is out of range.
QList<int> ParseCategoryList(const QString& list, const QStringList& categoryIDs)
{
    QList<int> indexes;
    for (const QString& part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString item = part.trimmed();
        bool isNumber = false;
        const int number = item.toInt(&isNumber);
        int index = -1;
        if (isNumber && number >= 0 && number < categoryIDs.size())
            index = number;
        // Only an item that does not read as a number is compared with the ids, so a number out of
        // range is refused even if some id looked the same.
        for (int i = 0; !isNumber && i < categoryIDs.size() && index < 0; ++i)
            if (categoryIDs[i].compare(item, Qt::CaseInsensitive) == 0)
                index = i;
        if (index < 0 || categoryIDs[index].isEmpty())
            throw ECliExit{ecUsage, QStringLiteral("kvb: \"%1\" in --categories is no category; "
                                                   "\"kvb categories\" lists them")
                                        .arg(item)};
        indexes.append(index);
    }
    return indexes;
}

// The function raises warned but never clears it, so the caller must start it at false.
std::unique_ptr<TBackupJob> TBackupChoices::MakeJob(const QCommandLineParser& parser,
                                                    TCliContext& context, TJobReporter& reporter,
                                                    const QString& defaultName, bool& warned)
{
    // Working on a copy lets --level and --no-verify change this one job and leaves the context's
    // options as they are.
    TOptionsSnapshot options = context.Options();
    if (parser.isSet(QStringLiteral("level"))) {
        bool ok = false;
        const int level = parser.value(QStringLiteral("level")).toInt(&ok);
        // The range is checked on the int, because the cast to uint8_t below would turn 256 into
        // 0.
        if (!ok || level < 0 || level > 9)
            throw ECliExit{ecUsage, QStringLiteral("kvb: --level takes 0 to 9")};
        options.Options.CompressionLevel = uint8_t(level);
    }
    if (parser.isSet(QStringLiteral("no-verify")))
        options.Options.DoCRCCheck = options.Options.DoCompleteCheck = false;

    TAppProfile* profile = context.FindProfile(parser.value(QStringLiteral("profile")));
    if (!profile->IsInstalled)
        throw EKavorenError(sidMsgProfileNotStarted, {context.Application().AppName},
                            QStringLiteral("profile not started yet: %1").arg(profile->ProfilePath));
    auto job = std::make_unique<TBackupJob>(options, reporter);
    job->SetProfile(profile);

    if (!parser.isSet(QStringLiteral("categories"))) {
        job->ChooseEverything();
    } else {
        QStringList ids;
        for (int i = 0; i < profile->CategoryCount; ++i) {
            const TBackupCategory* category = profile->GetCategory(i);
            // Each category keeps its place in ids, with an empty string where this system cannot
            // have it. That way an index from ParseCategoryList is also the index in the profile.
            ids.append(CategoryExistsOnThisSystem(category) ? category->CategoryID : QString());
        }
        for (int index : ParseCategoryList(parser.value(QStringLiteral("categories")), ids)) {
            // Mail folder categories are chosen through the checks of their folder group, the
            // others through a single flag.
            if (index < kMailCategoryCount)
                job->MailGroups[index].CheckAll(true);
            else
                job->CategoryFlags[index] = true;
            // The job is asked after the choice was made: a category that is still not selected
            // has nothing to back up. The flag is raised even where notes are not shown, so the
            // exit code can still tell of the skipped category.
            if (!job->IsCategorySelected(index)) {
                warned = true;
                if (context.ShowsNotes())
                    context.Err << QStringLiteral("kvb: warning: category %1 (%2) has no data; "
                                              "skipped\n")
                                   .arg(index)
                                   .arg(ids[index]);
            }
        }
    }

    // Made absolute here, so that the path printed at the end is the full one.
    if (parser.isSet(QStringLiteral("to")))
        job->Target.Folder = QFileInfo(parser.value(QStringLiteral("to"))).absoluteFilePath();
    job->Target.FileName = defaultName;
    if (parser.isSet(QStringLiteral("name"))) {
        // One extension is cut off, so a name typed with it and the same name without it give the
        // same FileName. Naming the file also switches off the question before replacing, as the
        // help of --name says.
        QString name = parser.value(QStringLiteral("name"));
        if (name.endsWith(TBackupTargetSettings::kBackupExtension))
            name.chop(TBackupTargetSettings::kBackupExtension.size());
        job->Target.FileName = name;
        job->Target.AskBeforeReplacing = false;
    }
    job->Target.Comment = parser.value(QStringLiteral("comment"));
    if (parser.isSet(QStringLiteral("password-file"))) {
        job->Target.Encrypt = true;
        job->Target.Password =
            context.ReadPasswordFile(parser.value(QStringLiteral("password-file")));
        // The password comes from a file and is not typed twice, so the confirmation is filled
        // with the same text.
        job->Target.Confirmation = job->Target.Password;
    }
    return job;
}
