/*
 * Runs the commands that look at installed profiles or at a single backup file: listing,
 * describing, testing and changing its comment. A file command checks its argument count, opens
 * the file through OpenBackupFile and gathers what it needs from the reader. Most results are
 * first built as JSON values, and the plain text of info and list is printed from those same
 * values, so the two forms agree. Job failures caught here go to TJobReporter and end in exit code
 * 1, while wrong arguments raise ECliExit with code 2.
 */
#include "cli/FileCommands.h"

#include "categories/BackupCategory.h"
#include "categories/MailFolders.h"
#include "cli/OpenBackup.h"
#include "common/FileFunctions.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "engine/ArchiveTest.h"
#include "engine/JobReporter.h"
#include "engine/ReportText.h"
#include "format/FileInfoIni.h"
#include "format/FileStructure.h"
#include "target/KavorenFileReader.h"
#include "target/ThunderbirdApplication.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

void AddJsonOption(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("json"), QStringLiteral("Print the result as JSON.")});
}

// Checks that exactly count arguments were given and returns the first, the file. The comment
// command passes 2 and can then read argument 1 without a further check. Too many arguments are
// refused just like too few, so an unquoted comment of several words ends in a usage error.
QString OneFileArgument(const QCommandLineParser& parser, const QString& command, int count = 1)
{
    if (parser.positionalArguments().size() != count)
        throw ECliExit{ecUsage, QStringLiteral("kvb %1: wrong number of arguments").arg(command)};
    return parser.positionalArguments().first();
}

// Turns the folder tree into nested JSON by calling itself for the subfolders. A folder without
// subfolders gets an empty "folders" array rather than no key, which ends the recursion here and
// in PrintFolders.
QJsonArray FolderTree(const TTBMailFolderList& folders)
{
    QJsonArray list;
    for (const auto& folder : folders)
        list.append(QJsonObject{{QStringLiteral("name"), folder->Name},
                                {QStringLiteral("folders"), FolderTree(folder->SubFolders)}});
    return list;
}

// Walks the JSON made by FolderTree, parent before children, indenting two spaces per level: depth
// 2 gives four spaces, its subfolders six.
void PrintFolders(QTextStream& out, const QJsonArray& folders, int depth)
{
    for (const QJsonValue& folder : folders) {
        out << QString(depth * 2, QLatin1Char(' '))
            << "folder: " << folder[QStringLiteral("name")].toString() << '\n';
        PrintFolders(out, folder[QStringLiteral("folders")].toArray(), depth + 1);
    }
}

} // namespace

QString TProfilesCommand::Summary() const
{
    return QStringLiteral("List the Thunderbird found and its profiles.");
}

void TProfilesCommand::Define(QCommandLineParser& parser)
{
    AddJsonOption(parser);
}

int TProfilesCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    TThunderbirdApplication& application = context.Application();
    const TProfileNameList names = application.GetProfileNames();
    // Either sign is enough: the installed flag, or a known program path without it.
    const bool found = application.Installed || !application.ExePath.isEmpty();
    if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray profiles;
        for (const TProfileNameEntry& entry : names) {
            const TAppProfile* p = entry.Profile;
            // A profile counts as portable when it belongs to another application object than the
            // one asked here. The comparison is by address, so it depends on the reference to the
            // context's own application.
            profiles.append(QJsonObject{
                {QStringLiteral("name"), p->ProfileName},
                {QStringLiteral("id"), p->ProfileID},
                {QStringLiteral("folder"), p->ProfilePath},
                {QStringLiteral("default"), p->IsDefault},
                {QStringLiteral("portable"), p->Application != &application},
                {QStringLiteral("usable"), p->IsInstalled},
            });
        }
        // The key is present in either case: null tells a script that no Thunderbird was found,
        // even when profiles are listed.
        QJsonValue thunderbird = QJsonValue::Null;
        if (found)
            thunderbird = QJsonObject{{QStringLiteral("path"), application.ExePath},
                                      {QStringLiteral("version"), application.Version.ToString()}};
        const QJsonObject result{{QStringLiteral("thunderbird"), thunderbird},
                                 {QStringLiteral("profiles"), profiles}};
        context.Out << QJsonDocument(result).toJson(QJsonDocument::Indented);
    } else {
        if (found)
            context.Out << application.AppName << ' ' << application.Version.ToString() << "  "
                        << application.ExePath << '\n';
        // Both markers are two characters wide, so the names line up whether or not a profile is
        // the default.
        for (const TProfileNameEntry& entry : names)
            context.Out << (entry.Profile->IsDefault ? "* " : "  ") << entry.Profile->ProfileName
                        << "  [" << entry.Profile->ProfileID << "]  " << entry.Profile->ProfilePath
                        << (entry.Profile->IsInstalled ? "" : "  (not started yet)") << '\n';
    }
    // Fails only when there is neither a profile nor a Thunderbird. Profiles without a program, or
    // a program without profiles, still end with 0.
    return names.isEmpty() && !found ? ecFailed : ecDone;
}

QString TInfoCommand::Summary() const
{
    return QStringLiteral("Show what a backup file records about itself.");
}

void TInfoCommand::Define(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Backup file."));
    AddJsonOption(parser);
}

int TInfoCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    auto reader = OpenBackupFile(OneFileArgument(parser, Name()));
    QJsonArray categories;
    // The reader may have no profile; the category list then stays empty and the other details are
    // still shown.
    if (reader->Profile)
        for (int i = 0; i < reader->Profile->CategoryCount; ++i) {
            const TBackupCategory* category = reader->Profile->GetCategory(i);
            // Categories without data are skipped but keep their place in the numbering: if only 0
            // and 2 hold data, the indexes shown are 0 and 2, not 0 and 1.
            if (category && category->HasData())
                categories.append(QJsonObject{{QStringLiteral("index"), i},
                                              {QStringLiteral("id"), category->CategoryID}});
        }
    // The stored password is a secret: only whether there is one is shown.
    const QJsonObject info{
        {QStringLiteral("file"), reader->FileName},
        {QStringLiteral("sourceApp"), reader->SourceAppName},
        {QStringLiteral("sourceAppID"), reader->SourceAppID},
        {QStringLiteral("sourceAppVersion"), reader->SourceAppVersion.ToString()},
        {QStringLiteral("backupApp"), reader->BackupAppID},
        {QStringLiteral("backupAppVersion"), reader->BackupAppVersion.ToString()},
        {QStringLiteral("date"), reader->BackupDate.toString(Qt::ISODate)},
        {QStringLiteral("comment"), reader->UserComment},
        {QStringLiteral("profile"), reader->ProfileName},
        {QStringLiteral("profileID"), reader->ProfileID},
        {QStringLiteral("protected"), reader->IsProtected},
        {QStringLiteral("entries"), double(reader->Zip().EntryCount())},
        {QStringLiteral("categories"), categories},
    };
    if (parser.isSet(QStringLiteral("json"))) {
        context.Out << QJsonDocument(info).toJson(QJsonDocument::Indented);
        return ecDone;
    }
    // QJsonObject keeps its keys sorted, so the text lines come out in alphabetical order,
    // starting with backupApp, and not in the order written above. A new key added to info appears
    // here without further code, provided its value converts to a string.
    for (auto it = info.begin(); it != info.end(); ++it) {
        // An array has no string form and would print as an empty value; the categories get lines
        // of their own below.
        if (it.key() == QLatin1String("categories"))
            continue;
        context.Out << it.key() << ": " << it.value().toVariant().toString() << '\n';
    }
    for (const QJsonValue& category : categories)
        context.Out << "category " << category[QStringLiteral("index")].toInt() << ": "
                    << category[QStringLiteral("id")].toString() << '\n';
    return ecDone;
}

QString TTestCommand::Summary() const
{
    return QStringLiteral("Test every entry of a backup file against its CRC.");
}

void TTestCommand::Define(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Backup file."));
    parser.addOption({QStringLiteral("password-file"),
                      QStringLiteral("Password of a protected backup (first line of F)."),
                      QStringLiteral("F")});
    AddJsonOption(parser);
}

int TTestCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    auto reader = OpenBackupFile(OneFileArgument(parser, Name()));
    // The password is settled while the reader is still open, because PasswordForBackup needs the
    // opened backup.
    const QString password =
        PasswordForBackup(*reader, parser.value(QStringLiteral("password-file")), context);
    // The name and the entry count are copied out now, since both are needed after the reader is
    // gone.
    const QString fileName = reader->FileName;
    const qint64 entries = reader->Zip().EntryCount();
    // The test reads the file through handles of its own: the opened backup's directory and
    // folder tree, which grow with its entries, are let go first.
    reader.reset();
    TArchiveTestCallbacks callbacks;
    qint64 totalBytes = 0;
    // Both callbacks hold references to locals of this method, so they must not be kept beyond it.
    // The total stays 0 until Measured delivers it; the progress calls after that pass it on along
    // with the percentage.
    callbacks.Measured = [&totalBytes](qint64 total) { totalBytes = total; };
    callbacks.Progress = [&context, &totalBytes](int percent) {
        context.ShowProgress(QStringLiteral("testing"), percent, totalBytes);
    };
    TArchiveTestResult result;
    QElapsedTimer clock;
    clock.start();
    // An exception means the test could not be carried out, which is different from damaged
    // entries: those come back in the result. The exception's text travels as the detail of the
    // numbered message, and no counts are printed.
    try {
        result = TestArchive(fileName, password, callbacks);
    } catch (const std::exception& e) {
        TJobReporter reporter;
        reporter.Failure(
            EKavorenError(sidMsgBackupNotReadable, {fileName}, QString::fromUtf8(e.what())));
        return ecFailed;
    }
    // The progress line is closed before anything else is written, so that the summary does not
    // land on it.
    context.EndProgress();
    const qint64 milliseconds = clock.elapsed();
    if (parser.isSet(QStringLiteral("json"))) {
        // PrintJson rather than a direct write to Out: damaged entries end in exit code 1, and the
        // flag it sets keeps RunKvb from adding an error object after this result.
        context.PrintJson(
            {{QStringLiteral("file"), fileName},
             {QStringLiteral("entries"), entries},
             {QStringLiteral("damaged"), QJsonArray::fromStringList(result.BadEntries)},
             {QStringLiteral("seconds"), TenthsOfSeconds(milliseconds)}});
        return result.AllPassed() ? ecDone : ecFailed;
    }
    // The summary goes to stderr, so stdout holds only the result, and it is flushed at once
    // because Out and Err are buffered separately.
    if (context.ShowsNotes())
        context.Err << "kvb: tested " << FormatFileSize(totalBytes) << ' '
                    << DurationAndRate(totalBytes, milliseconds) << '\n'
                    << Qt::flush;
    // A failed test prints the report the viewer shows, so that a saved log reads the same.
    if (!result.AllPassed())
        context.Out << FileTestReport(result.BadEntries).Text() << '\n';
    // This line is printed after a passed test too, for example "120 entries, 0 damaged", and also
    // with -q, as it is the result itself.
    context.Out << entries << " entries, " << result.BadEntries.size() << " damaged\n";
    return result.AllPassed() ? ecDone : ecFailed;
}

QString TCommentCommand::Summary() const
{
    return QStringLiteral("Replace the comment stored in a backup file.");
}

void TCommentCommand::Define(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Backup file."));
    parser.addPositionalArgument(QStringLiteral("TEXT"), QStringLiteral("The new comment."));
    AddJsonOption(parser);
}

int TCommentCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    auto reader = OpenBackupFile(OneFileArgument(parser, Name(), 2));
    // The new text is set in the infos the reader holds; SaveInfos below has to follow for the
    // file to be changed. An empty TEXT is accepted as an argument and passed on like any other.
    reader->Structure->Infos->WriteString(QStringLiteral("BasicInfos"),
                                          QStringLiteral("UserComment"),
                                          parser.positionalArguments().at(1), true);
    try {
        // A failed save is reported here and ends the command before the JSON result, so success
        // is never printed for a comment that was not saved.
        reader->SaveInfos();
    } catch (const std::exception& e) {
        TJobReporter reporter;
        reporter.Failure(AsKavorenError(e));
        return ecFailed;
    }
    if (parser.isSet(QStringLiteral("json")))
        context.PrintJson({{QStringLiteral("file"), reader->FileName},
                           {QStringLiteral("comment"), parser.positionalArguments().at(1)}});
    return ecDone;
}

QString TListCommand::Summary() const
{
    return QStringLiteral("List the categories, stores, folders, accounts and entries of a "
                          "backup file.");
}

void TListCommand::Define(QCommandLineParser& parser)
{
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Backup file."));
    AddJsonOption(parser);
}

int TListCommand::Execute(const QCommandLineParser& parser, TCliContext& context)
{
    auto reader = OpenBackupFile(OneFileArgument(parser, Name()));
    QJsonArray categories;
    // The profile is tested in the loop condition, so a reader without one gives an empty list and
    // exit code 0.
    for (int i = 0; reader->Profile && i < reader->Profile->CategoryCount; ++i) {
        TBackupCategory* category = reader->Profile->GetCategory(i);
        if (!category || !category->HasData())
            continue;
        QJsonObject item{{QStringLiteral("index"), i},
                         {QStringLiteral("id"), category->CategoryID},
                         {QStringLiteral("entries"), QJsonArray::fromStringList(category->Files)}};
        // Only the mail category has stores. The others get no "stores" key at all, and the text
        // output below reads the missing key as an empty array, so it needs no case of its own.
        if (auto* mail = dynamic_cast<TTBMailFolders*>(category)) {
            QJsonArray stores;
            for (const auto& store : mail->Stores) {
                QStringList accounts;
                for (const auto& account : store->Accounts)
                    accounts.append(account->DisplayName);
                stores.append(
                    QJsonObject{{QStringLiteral("name"), store->StoreName},
                                {QStringLiteral("accounts"), QJsonArray::fromStringList(accounts)},
                                {QStringLiteral("folders"), FolderTree(store->Folders)}});
            }
            item.insert(QStringLiteral("stores"), stores);
        }
        categories.append(item);
    }
    if (parser.isSet(QStringLiteral("json"))) {
        context.Out << QJsonDocument(QJsonObject{{QStringLiteral("categories"), categories}})
                           .toJson(QJsonDocument::Indented);
        return ecDone;
    }
    // The text form reads the array built above. For each category it prints the stores with their
    // accounts and folders first, then the entries.
    for (const QJsonValue& category : categories) {
        context.Out << category[QStringLiteral("index")].toInt() << ' '
                    << category[QStringLiteral("id")].toString() << '\n';
        for (const QJsonValue& store : category[QStringLiteral("stores")].toArray()) {
            context.Out << "  store: " << store[QStringLiteral("name")].toString() << '\n';
            for (const QJsonValue& account : store[QStringLiteral("accounts")].toArray())
                context.Out << "    account: " << account.toString() << '\n';
            // Depth 2 puts the top folders at four spaces, level with the account lines of the
            // same store.
            PrintFolders(context.Out, store[QStringLiteral("folders")].toArray(), 2);
        }
        for (const QJsonValue& entry : category[QStringLiteral("entries")].toArray())
            context.Out << "  " << entry.toString() << '\n';
    }
    return ecDone;
}
