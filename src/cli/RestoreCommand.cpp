/*
 * Restores a backup file into a chosen profile, from the command line's options to the exit code.
 * Execute checks the options, gives the job its target, opens the backup with at most one
 * password, and then shapes the job's plan by mail mode, categories and signature folder. Only
 * after validation and confirmation does the loader run, with its progress passed on to the
 * context. What the plan and the loader hold afterwards feeds the reports, the summary and the
 * exit code.
 */
#include "cli/RestoreCommand.h"

#include "categories/BackupCategory.h"
#include "cli/BackupChoices.h"
#include "cli/OpenBackup.h"
#include "common/FileFunctions.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "engine/BackupFileLoader.h"
#include "engine/JobReporter.h"
#include "engine/RestoreJob.h"
#include "engine/RestoreSummary.h"
#include "target/KavorenFileReader.h"
#include "target/ThunderbirdApplication.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <optional>

namespace {

// kvb's words for a mode the plan could not give a store, with the exit code they end in: a
// mode that the store's kind never takes is a usage error, one that this target profile
// cannot take a failure.
ECliExit RefusalExit(const TStoreModeProblem& problem)
{
    switch (problem.Refusal) {
    case TStoreModeRefusal::NoImportFolder:
        return {ecFailed, QStringLiteral("kvb restore: store \"%1\" has no account and cannot go "
                                         "into an import folder")
                              .arg(problem.StoreName)};
    case TStoreModeRefusal::NoStoreToReplace:
        return {ecFailed, QStringLiteral("kvb restore: the target profile has no store to "
                                         "replace with \"%1\"")
                              .arg(problem.StoreName)};
    // Leaves the switch for the usage error below, which is also what a value without a case of
    // its own would get.
    case TStoreModeRefusal::ImportNotOffered:
        break;
    }
    return {ecUsage, QStringLiteral("kvb restore: --mail-mode import takes local and POP3 stores "
                                    "only (\"%1\")")
                         .arg(problem.StoreName)};
}

// JSON comes as one compact line and lists the warnings themselves; the text form gives only their
// number, and nothing when there are none.
void PrintSummary(QTextStream& out, const TRestoreSummary& summary, qint64 milliseconds, bool json)
{
    if (json) {
        const QJsonObject result{
            {QStringLiteral("categories"), QJsonArray::fromStringList(summary.Categories)},
            {QStringLiteral("accountsAdded"), summary.AccountsAdded},
            {QStringLiteral("accountsReused"), summary.AccountsReused},
            {QStringLiteral("mailFolders"), summary.MailFolders},
            {QStringLiteral("files"), summary.Files},
            {QStringLiteral("bytes"), summary.Bytes},
            {QStringLiteral("seconds"), TenthsOfSeconds(milliseconds)},
            {QStringLiteral("warnings"), QJsonArray::fromStringList(summary.Warnings)}};
        out << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
        return;
    }
    out << "Restored: " << summary.Categories.join(QStringLiteral(", ")) << '\n'
        << "Accounts: " << summary.AccountsAdded << " added, " << summary.AccountsReused
        << " already there\n"
        << "Mail folders: " << summary.MailFolders << '\n'
        << "Files: " << summary.Files << " (" << summary.Bytes << " bytes) "
        << DurationAndRate(summary.Bytes, milliseconds) << '\n';
    if (!summary.Warnings.isEmpty())
        out << "Warnings: " << summary.Warnings.size() << '\n';
}

} // namespace

QString TRestoreCommand::Summary() const
{
    return QStringLiteral("Restore a backup file into a Thunderbird profile.");
}

void TRestoreCommand::Define(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Backup file."));
    parser.addOptions({
        {QStringLiteral("profile"), QStringLiteral("Target profile id or name."),
         QStringLiteral("X")},
        {QStringLiteral("categories"),
         QStringLiteral("Comma-separated category indexes (0-23) or ids (default: all)."),
         QStringLiteral("LIST")},
        {QStringLiteral("mail-mode"), QStringLiteral("new (default), override or import."),
         QStringLiteral("MODE")},
        {QStringLiteral("signature-folder"),
         QStringLiteral("Folder for signature files (default: signatures in the profile)."),
         QStringLiteral("DIR")},
        {QStringLiteral("password-file"),
         QStringLiteral("Password of a protected backup (first line of F)."), QStringLiteral("F")},
        {QStringLiteral("yes"), QStringLiteral("Confirm that existing data is overwritten.")},
        {QStringLiteral("force"),
         QStringLiteral("Restore even while Thunderbird has the target profile open.")},
        {QStringLiteral("json"), QStringLiteral("Print what was restored as JSON.")},
    });
}

int TRestoreCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    if (parser.positionalArguments().size() != 1 || !parser.isSet(QStringLiteral("profile")))
        throw ECliExit{ecUsage, QStringLiteral("kvb restore: give a backup file and --profile")};
    const QString modeText = parser.value(QStringLiteral("mail-mode"));
    // A missing or empty --mail-mode keeps this default, the same as "new"; an unknown word ends
    // the command before any profile is looked up.
    TMailRestorePreset mode = TMailRestorePreset::NewStores;
    if (modeText == QLatin1String("override"))
        mode = TMailRestorePreset::Override;
    else if (modeText == QLatin1String("import"))
        mode = TMailRestorePreset::ImportFolder;
    else if (!modeText.isEmpty() && modeText != QLatin1String("new"))
        throw ECliExit{ecUsage, QStringLiteral("kvb restore: --mail-mode is new, override or "
                                               "import")};

    TAppProfile* target = context.FindProfile(parser.value(QStringLiteral("profile")));
    TJobReporter reporter;
    TRestoreJob job(context.Options(), reporter);
    // Set before SetTargetProfile, the first call on the job that can refuse.
    job.AllowTargetInUse = parser.isSet(QStringLiteral("force"));
    if (!job.SetTargetProfile(target))
        return ecFailed;
    // Stays empty without --password-file, and the callback below then has no answer to give.
    QString password;
    if (parser.isSet(QStringLiteral("password-file")))
        password = context.ReadPasswordFile(parser.value(QStringLiteral("password-file")));
    bool asked = false;
    // Passed to OpenBackup as its source of a password. The first call returns the file's password
    // and sets asked; a second call gets nullopt, so a wrong password cannot be offered over and
    // over.
    const auto ask = [&]() -> std::optional<QString> {
        if (asked || password.isEmpty())
            return std::nullopt; // one try: a file cannot answer twice
        asked = true;
        return password;
    };
    if (!job.OpenBackup(parser.positionalArguments().first(), ask)) {
        // Tells a missing password from other failures: a protected backup with no password to try
        // is a usage error, while a password that was tried and did not fit, or an unusable file,
        // ends in ecFailed. The reader is tested first because a failed opening may leave none.
        if (job.Reader() && job.Reader()->IsProtected && password.isEmpty())
            throw PasswordNeeded();
        return ecFailed;
    }

    TRestorePlan& plan = job.Plan();
    // No value means that --categories was not given, which is different from a list that was
    // given and parsed.
    std::optional<QList<int>> categories;
    if (parser.isSet(QStringLiteral("categories"))) {
        QStringList ids;
        // Collected in index order, so the position of an id in the list is the index of its
        // category in the backup.
        for (int i = 0; i < plan.BackupProfile().CategoryCount; ++i)
            ids.append(plan.BackupProfile().GetCategory(i)->CategoryID);
        categories = ParseCategoryList(parser.value(QStringLiteral("categories")), ids);
    }
    const TRestorePresetResult preset = plan.ApplyPreset(mode, categories);
    // Kept apart from the printing: a category without data affects the exit code even when notes
    // are not shown.
    bool warned = !preset.WithoutData.isEmpty();
    for (int index : context.ShowsNotes() ? preset.WithoutData : QList<int>())
        context.Err << QStringLiteral("kvb: warning: the backup holds no data of category %1; "
                                      "skipped\n")
                           .arg(index);
    // One exit carries one message, so the first problem stands for them all. This comes before
    // job.Run, so a refused mode ends the command without a restore.
    if (!preset.Problems.isEmpty())
        throw RefusalExit(preset.Problems.first());

    // The plan's own folder stands unless the option replaces it. The note is printed after that
    // choice, so it names the folder that the plan holds.
    if (plan.IsCategorySelected(kSignatureCategory)) {
        if (parser.isSet(QStringLiteral("signature-folder")))
            plan.SignatureFolder = parser.value(QStringLiteral("signature-folder"));
        ShowHintMsg(sidChooseSignatureFolder);
        if (context.ShowsNotes())
            context.Err << "kvb: signatures go to " << plan.SignatureFolder << '\n';
    }
    if (plan.IsCategorySelected(kFirefoxBookmarksCategory)) {
        // Each such profile counts as a warning in the exit code, whether or not its note is
        // printed.
        for (const QString& name : plan.UnmatchedFirefoxProfiles()) {
            warned = true;
            if (context.ShowsNotes())
                context.Err << "kvb: warning: Firefox profile \"" << name
                        << "\" has no namesake in this system; skipped\n";
        }
    }

    // The notes above come before the job's own messages, which are written unbuffered.
    context.Err.flush();
    // The order matters: confirmation is asked for only once validation has passed, and either one
    // failing returns before the loader exists.
    if (!job.Validate() || !job.ConfirmStart())
        return ecFailed;
    TKavorenFileLoader loader;
    // Holds the context by reference, which is sound because the loader is local and ends before
    // the context does.
    loader.OnProgress = [&context](TBackupFileProcessor* processor, int percent) {
        context.ShowProgress(*processor, percent);
    };
    QElapsedTimer clock;
    // Started after the confirmation, so the time and rate in the summary cover the run alone, not
    // the opening or the checks.
    clock.start();
    const TProcessStatus status = job.Run(loader);
    const qint64 milliseconds = clock.elapsed();
    // Comes before the reports, so that they are not written into an unfinished progress display.
    context.EndProgress();
    // The lists of single files are printed for these two outcomes and do not depend on
    // ShowsNotes, unlike the notes above.
    if (status == psSucceededWithErrors || status == psSucceededWithWarnings) {
        for (const QString& line : loader.SizeErrorFiles + loader.GetSkippedReport() +
                                       loader.GetNotFoundReport())
            context.Err << line << '\n';
    }
    if (!loader.SettingsWarnings.isEmpty() && context.ShowsNotes()) {
        // The message has a blank line between its paragraphs; it becomes a plain line break so
        // that the warning and the indented lines below it stay together.
        context.Err << "kvb: warning: "
                    << GetString(sidReportSettingsOutsideProfile)
                           .replace(QStringLiteral("\r\n\r\n"), QStringLiteral("\n"))
                    << '\n';
        for (const QString& line : std::as_const(loader.SettingsWarnings))
            context.Err << "  " << line << '\n';
    }
    const int code = ExitCodeOfStatus(status);
    // A run that ended in any other code gets no summary, so a program reading the JSON must look
    // at the exit code first.
    if (code == ecDone || code == ecWarnings)
        PrintSummary(context.Out, SummarizeRestore(plan, loader), milliseconds,
                     parser.isSet(QStringLiteral("json")));
    // Warnings from the preparation only raise a clean result: ecDone with a category left out
    // becomes ecWarnings, while a failure code from the run passes through unchanged.
    return code == ecDone && warned ? ecWarnings : code;
}
