#include "cli/RestoreCommand.h"

#include "categories/BackupCategory.h"
#include "categories/FirefoxBookmarks.h"
#include "cli/BackupChoices.h"
#include "common/FileFunctions.h"
#include "common/Messages.h"
#include "engine/BackupFileLoader.h"
#include "engine/JobReporter.h"
#include "engine/RestoreJob.h"
#include "target/KavorenFileReader.h"
#include "target/ThunderbirdApplication.h"

#include <QDir>

namespace {

enum class TMailMode
{
    New,
    Override,
    Import
};

// A folder name made of the store's name: no separators, no leading dot.
QString FolderNameOf(const QString& storeName)
{
    QString name = storeName;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    return name.isEmpty() ? QStringLiteral("Mail") : name;
}

// Sets the mode of one chosen store; raises ECliExit where the mode cannot apply to it.
void ChooseMode(TMailStoreChoice& store, TMailMode mode, const QString& profilePath)
{
    const bool hasAccounts = !store.Store()->Accounts.IsEmpty();
    const QString name = store.Store()->StoreName;
    switch (mode) {
    case TMailMode::New:
        if (hasAccounts) {
            const QString folder =
                MakeUniqueFileName(profilePath + QStringLiteral("Mail/") + FolderNameOf(name));
            store.SetNewStoreFolder(folder + QLatin1Char('/'));
            store.SetRestoreType(msrtCreateNewStoreFolder);
            return;
        }
        if (!store.SetRestoreType(msrtLoadToImportFolder))
            throw ECliExit{ecFailed, QStringLiteral("kvb restore: store \"%1\" has no account "
                                                    "and cannot go into an import folder")
                                         .arg(name)};
        return;
    case TMailMode::Override:
        if (store.CandidateStores().isEmpty())
            throw ECliExit{ecFailed, QStringLiteral("kvb restore: the target profile has no "
                                                    "store to replace with \"%1\"")
                                         .arg(name)};
        store.SetRestoreType(msrtOverrideExistingStore);
        return;
    case TMailMode::Import:
        if (!store.SetRestoreType(msrtLoadToImportFolder))
            throw ECliExit{ecUsage, QStringLiteral("kvb restore: --mail-mode import takes "
                                                   "local and POP3 stores only (\"%1\")")
                                        .arg(name)};
        return;
    }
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
    });
}

int TRestoreCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    if (parser.positionalArguments().size() != 1 || !parser.isSet(QStringLiteral("profile")))
        throw ECliExit{ecUsage, QStringLiteral("kvb restore: give a backup file and --profile")};
    const QString modeText = parser.value(QStringLiteral("mail-mode"));
    TMailMode mode = TMailMode::New;
    if (modeText == QLatin1String("override"))
        mode = TMailMode::Override;
    else if (modeText == QLatin1String("import"))
        mode = TMailMode::Import;
    else if (!modeText.isEmpty() && modeText != QLatin1String("new"))
        throw ECliExit{ecUsage, QStringLiteral("kvb restore: --mail-mode is new, override or "
                                               "import")};

    TAppProfile* target = context.FindProfile(parser.value(QStringLiteral("profile")));
    TJobReporter reporter;
    TRestoreJob job(context.Options(), reporter);
    if (!job.SetTargetProfile(target))
        return ecFailed;
    QString password;
    if (parser.isSet(QStringLiteral("password-file")))
        password = context.ReadPasswordFile(parser.value(QStringLiteral("password-file")));
    bool asked = false;
    const auto ask = [&]() -> std::optional<QString> {
        if (asked || password.isEmpty())
            return std::nullopt; // one try: a file cannot answer twice
        asked = true;
        return password;
    };
    if (!job.OpenBackup(parser.positionalArguments().first(), ask)) {
        if (job.Reader() && job.Reader()->IsProtected && password.isEmpty())
            throw ECliExit{ecUsage, QStringLiteral("kvb restore: the backup is protected; give "
                                                   "--password-file")};
        return ecFailed;
    }

    TAppProfile* backup = job.BackupProfile();
    QList<int> chosen;
    if (parser.isSet(QStringLiteral("categories"))) {
        QStringList ids;
        for (int i = 0; i < backup->CategoryCount; ++i)
            ids.append(backup->GetCategory(i)->CategoryID);
        chosen = ParseCategoryList(parser.value(QStringLiteral("categories")), ids);
        if (chosen.contains(-1))
            throw ECliExit{ecUsage, QStringLiteral("kvb restore: unknown category in "
                                                   "--categories")};
    } else {
        for (int i = 0; i < backup->CategoryCount; ++i)
            if (backup->GetCategory(i)->HasData())
                chosen.append(i);
    }
    bool warned = false;
    for (int index : chosen) {
        if (!backup->GetCategory(index)->HasData()) {
            context.Err << QStringLiteral("kvb: warning: the backup holds no data of category "
                                          "%1; skipped\n")
                               .arg(index);
            warned = true;
            continue;
        }
        if (index >= kMailCategoryCount) {
            job.CategoryFlags[index] = true;
            continue;
        }
        TMailStoreGroupChoice& group = job.MailGroups[index];
        for (int s = 0; s < group.Count(); ++s) {
            group.Store(s).CheckAll(true);
            ChooseMode(group.Store(s), mode, target->ProfilePath);
        }
    }

    if (job.IsCategorySelected(kSignatureCategory)) {
        job.SignatureFolder = parser.isSet(QStringLiteral("signature-folder"))
                                  ? parser.value(QStringLiteral("signature-folder"))
                                  : target->ProfilePath + QStringLiteral("signatures/");
        QDir().mkpath(job.SignatureFolder);
        ShowHintMsg(22200);
        context.Err << "kvb: signatures go to " << job.SignatureFolder << '\n';
    }
    if (job.IsCategorySelected(kFirefoxBookmarksCategory)) {
        auto* from = dynamic_cast<TBCFirefoxBM*>(backup->GetCategory(kFirefoxBookmarksCategory));
        auto* to = dynamic_cast<TBCFirefoxBM*>(target->GetCategory(kFirefoxBookmarksCategory));
        if (from && to) {
            job.FirefoxMap = MapFirefoxProfiles(from->GetProfileNames(), to->GetProfileNames());
            for (int i = 0; i < job.FirefoxMap.size(); ++i)
                if (job.FirefoxMap[i] < 0) {
                    warned = true;
                    context.Err << "kvb: warning: Firefox profile \""
                                << from->GetProfileNames().value(i)
                                << "\" has no namesake in this system; skipped\n";
                }
        }
    }

    if (!job.Validate())
        return ecFailed;
    if (context.Options().ShowOverrideExistingMsg && !ConfirmMsg(10305))
        return ecFailed;
    TKavorenFileLoader loader;
    const TProcessStatus status = job.Run(loader);
    if (status == psSucceededWithErrors || status == psSucceededWithWarnings) {
        for (const QString& line : loader.SizeErrorFiles + loader.GetSkippedReport())
            context.Err << line << '\n';
    }
    const int code = ExitCodeOfStatus(status);
    return code == ecDone && warned ? ecWarnings : code;
}
