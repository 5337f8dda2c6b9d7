/*
 * Turns one kvb command line into a run of one command and an exit code. Version and general help
 * are answered first; otherwise the command is looked up by name, defines its options, and the
 * shared switches are added before parsing. The switches then decide quiet mode, progress form and
 * how questions are answered, and these must be in place before Execute starts. Exceptions from
 * Execute become exit codes at the end, and with --json a failure can also become an error object
 * on stdout.
 */
#include "cli/KvbTool.h"

#include "cli/BackupCommands.h"
#include "cli/CategoriesCommand.h"
#include "cli/FileCommands.h"
#include "cli/RestoreCommand.h"
#include "cli/ScheduleCommands.h"
#include "common/ConsoleMessageService.h"
#include "common/KavorenError.h"
#include "common/TerminalWording.h"
#include "engine/JobReporter.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <memory>
#include <vector>

namespace {

// The order here is the order of the list in the usage text. A new command has to be added here to
// be found at all.
std::vector<std::unique_ptr<TCliCommand>> AllCommands()
{
    std::vector<std::unique_ptr<TCliCommand>> commands;
    commands.push_back(std::make_unique<TProfilesCommand>());
    commands.push_back(std::make_unique<TCategoriesCommand>());
    commands.push_back(std::make_unique<TBackupCommand>());
    commands.push_back(std::make_unique<TInfoCommand>());
    commands.push_back(std::make_unique<TListCommand>());
    commands.push_back(std::make_unique<TTestCommand>());
    commands.push_back(std::make_unique<TCommentCommand>());
    commands.push_back(std::make_unique<TRestoreCommand>());
    commands.push_back(std::make_unique<TParamsCommand>());
    commands.push_back(std::make_unique<TRunCommand>());
    commands.push_back(std::make_unique<TScheduleCommand>());
    commands.push_back(std::make_unique<TUnscheduleCommand>());
    return commands;
}

void PrintUsage(QTextStream& stream, const std::vector<std::unique_ptr<TCliCommand>>& commands)
{
    stream << "Usage: kvb <command> [options]\n\nCommands:\n";
    // Names are padded to 12 characters, not cut: "info" gets eight spaces after it. A name of 12
    // or more would run straight into its summary.
    for (const auto& command : commands)
        stream << "  " << command->Name().leftJustified(12) << command->Summary() << '\n';
    stream << "\n\"kvb help <command>\" describes a command; \"kvb --version\" names this "
              "version. Exit codes: 0 done, 1 failed, 2 usage, 3 done with warnings.\n";
}

// Puts the console message service in place for one run and the previous one back after it.
class TConsoleMessages
{
public:
    // SetMessageService installs the new service and returns the previous one, which the
    // destructor puts back, also when an exception passes through. Quiet is read once here, so it
    // must be set in the context beforehand. The callback refers to the context, which must
    // outlive this object.
    TConsoleMessages(TCliContext& context, FILE* err, TConsoleAnswerPolicy policy)
        : m_service(policy, err), m_previous(SetMessageService(&m_service))
    {
        m_service.SetErrorsOnly(context.Quiet);
        m_service.SetProgramName(QStringLiteral("kvb"));
        m_service.SetBeforePrint([&context] { context.BreakProgressLine(); });
    }
    ~TConsoleMessages() { SetMessageService(m_previous); }
    TMessageRequest LastError() const { return m_service.LastError(); }

private:
    ConsoleMessageService m_service;
    IMessageService* m_previous;
};

// The pointer returned still belongs to the list, so the list must live as long as the command is
// used. Names match exactly, including case.
TCliCommand* FindCommand(const std::vector<std::unique_ptr<TCliCommand>>& commands,
                         const QString& name)
{
    for (const auto& candidate : commands)
        if (candidate->Name() == name)
            return candidate.get();
    return nullptr;
}

// A failure under --json: {"error": {"id": N, "message": "..."}} on stdout, id 0 where the
// message is the command line's own rather than a numbered one.
void PrintJsonError(TCliContext& context, int id, QString message)
{
    // Removes the program's own prefix, which a script does not need: "kvb comment: wrong number
    // of arguments" becomes "wrong number of arguments", and "kvb: no Thunderbird profile found"
    // loses its "kvb: ".
    static const QRegularExpression prefix(QStringLiteral("^kvb( [a-z]+)?: "));
    message = message.trimmed().remove(prefix);
    context.PrintJson({{QStringLiteral("error"),
                        QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("message"), message}}}});
}

// JSON when asked for; otherwise the terminal's line, a log's lines with -v, or nothing.
TProgressForm ProgressFormOf(const TCliContext& context, bool json, bool verbose)
{
    // The order of the tests sets the precedence: JSON progress was asked for explicitly and wins
    // over -q, -q wins over -v, and a terminal gets its live line even with -v. Only when stderr
    // is redirected does -v choose the log form.
    if (json)
        return TProgressForm::Json;
    if (context.Quiet)
        return TProgressForm::None;
    if (context.ErrIsTerminal)
        return TProgressForm::Terminal;
    return verbose ? TProgressForm::Log : TProgressForm::None;
}

} // namespace

int RunKvb(const QStringList& args, FILE* out, FILE* err)
{
    TCliContext context(out, err);
    // kvb's main gives its resolved path; run in process (tests) the program name may be bare.
    context.ProgramFile = QFileInfo(args.value(0)).isAbsolute()
                              ? args.value(0)
                              : QCoreApplication::applicationFilePath();
    const auto commands = AllCommands();
    QStringList commandLine = args;
    QString name = args.value(1);
    if (name == QLatin1String("--version")) {
        context.Out << "kvb " << QStringLiteral(KAVOREN_VERSION_TEXT) << '\n';
        return ecDone;
    }
    // "kvb help backup" is "kvb backup --help"; "kvb help" alone the list of commands.
    if (name == QLatin1String("help") && args.size() > 2) {
        // The name is replaced along with the command line, so the lookup below finds the command
        // itself. Anything typed after it is dropped.
        name = args[2];
        commandLine = {args[0], name, QStringLiteral("--help")};
    }
    if (name.isEmpty() || name == QLatin1String("--help") || name == QLatin1String("-h") ||
        name == QLatin1String("help")) {
        // Asked for, the list is a result: stdout and 0. Shown because no command was given, it is
        // an error: stderr and 2.
        PrintUsage(name.isEmpty() ? context.Err : context.Out, commands);
        return name.isEmpty() ? ecUsage : ecDone;
    }
    TCliCommand* command = FindCommand(commands, name);
    if (!command) {
        context.Err << "kvb: unknown command \"" << name << "\"\n";
        PrintUsage(context.Err, commands);
        return ecUsage;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(command->Summary());
    command->Define(parser);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    const QCommandLineOption verbose(
        {QStringLiteral("v"), QStringLiteral("verbose")},
        QStringLiteral("Also print the technical details of errors (the program's log)."));
    parser.addOption(verbose);
    const QCommandLineOption quiet({QStringLiteral("q"), QStringLiteral("quiet")},
                                   QStringLiteral("Print only results and errors."));
    parser.addOption(quiet);
    const QCommandLineOption progress(
        QStringLiteral("progress"),
        QStringLiteral("json: the job's progress as one JSON object per line on stderr."),
        QStringLiteral("FORM"));
    // Registered only for commands that show progress, so the others reject --progress as an
    // unknown option.
    if (command->ShowsProgress())
        parser.addOption(progress);
    QStringList commandArgs = commandLine.mid(1);
    // The parser takes the first element as the program name and skips it. "kvb info a" thus
    // becomes "kvb info" and "a", and the command's name is not counted among its positional
    // arguments.
    commandArgs[0] = QStringLiteral("kvb ") + name;
    // Unlike process(), parse() neither prints nor ends the program, so errors and help return
    // through this function with their own codes.
    if (!parser.parse(commandArgs)) {
        context.Err << "kvb " << name << ": " << parser.errorText() << '\n';
        // The raw arguments are searched, because a failed parse is no basis for asking which
        // options were set.
        if (commandArgs.contains(QStringLiteral("--json")))
            PrintJsonError(context, 0, parser.errorText());
        return ecUsage;
    }
    if (parser.isSet(help)) {
        // The parser names the program by the process's own first argument (a path here);
        // the user reads the command as typed.
        QString text = parser.helpText();
        // For example "Usage: /opt/bin/kvb [options] FILE" becomes "Usage: kvb info [options]
        // FILE". Text that does not start this way is left as it is.
        const QString usage = QStringLiteral("Usage: ") + QCoreApplication::arguments().value(0);
        if (text.startsWith(usage))
            text.replace(0, usage.size(), QStringLiteral("Usage: kvb ") + name);
        context.Out << text;
        return ecDone;
    }
    // The user reads the numbered messages; the technical details behind them are the log's,
    // printed only when asked for (QT_LOGGING_RULES still overrides this).
    QLoggingCategory::setFilterRules(parser.isSet(verbose)
                                         ? QStringLiteral("kavoren.*.warning=true")
                                         : QStringLiteral("kavoren.*.warning=false"));

    // Not every command defines this option, and isSet warns about a name the parser does not
    // know. optionNames lists only options found on the command line, so the second test runs only
    // for a known one.
    const bool yes =
        parser.optionNames().contains(QStringLiteral("yes")) && parser.isSet(QStringLiteral("yes"));
    // Set before the progress form is chosen and the message service is built, as both read it.
    context.Quiet = parser.isSet(quiet);
    if (command->ShowsProgress() && parser.isSet(progress) &&
        parser.value(progress) != QLatin1String("json")) {
        context.Err << "kvb " << name << ": --progress takes json\n";
        return ecUsage;
    }
    context.SetProgressForm(ProgressFormOf(
        context, command->ShowsProgress() && parser.isSet(progress), parser.isSet(verbose)));
    // A person at a terminal is asked; a script must say --yes.
    const TConsoleAnswerPolicy policy =
        yes ? TConsoleAnswerPolicy::AnswerYes
            : (context.ErrIsTerminal && IsTerminal(stdin) ? TConsoleAnswerPolicy::Ask
                                                          : TConsoleAnswerPolicy::Fail);
    // Asking needs stderr and stdin both to be terminals: with an answer piped in, the policy is
    // Fail unless --yes is given. The object stays alive to the end of the function, since
    // LastError is read from it after the command has ended.
    TConsoleMessages messages(context, err, policy);
    const bool json = parser.optionNames().contains(QStringLiteral("json")) &&
                      parser.isSet(QStringLiteral("json"));
    int code = ecFailed;
    int errorId = 0;
    QString errorText;
    try {
        code = command->Execute(parser, context);
    } catch (const ECliExit& exit) {
        // The job ended midway: a progress line on the terminal is closed before the text.
        context.EndProgress();
        // The text may be empty; then only the code is taken over, and the JSON error below falls
        // back on the last message shown.
        if (!exit.Text.isEmpty())
            context.Err << exit.Text << '\n';
        code = exit.Code;
        errorText = exit.Text;
    } catch (const EMessageNotAnswered& question) {
        context.EndProgress();
        errorText = QStringLiteral("a question needs an answer; give --yes to answer it with yes");
        context.Err << "kvb: " << errorText << '\n';
        // The JSON error carries the number of the unanswered question, although its text is the
        // command line's own.
        errorId = question.Id();
        code = ecFailed;
    } catch (const std::exception& e) {
        // A job failure that no command turned into its own message.
        TJobReporter reporter;
        // errorText stays empty here on purpose of the fallback below, which takes number and
        // wording from the last error the message service showed.
        reporter.Failure(AsKavorenError(e));
        code = ecFailed;
    }
    // Exit codes 0 and 3 get no error object, since the job was done. A command that already
    // printed its result through PrintJson gets none either, such as a test that found damaged
    // entries.
    if (json && (code == ecFailed || code == ecUsage) && !context.JsonPrinted()) {
        const TMessageRequest shown = messages.LastError();
        if (errorText.isEmpty() && !shown.Text.isEmpty()) {
            errorId = shown.Id;
            errorText = TerminalWording(shown.Id, shown.Text);
        }
        PrintJsonError(context, errorId, errorText);
    }
    // The returns further up rely on the streams' destructors to write out what is buffered; here
    // it is done explicitly before the code is handed back.
    context.Out.flush();
    context.Err.flush();
    return code;
}
