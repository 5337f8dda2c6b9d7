/*
 * Supplies a command with its streams, options, mail client and progress display. Options and the
 * client are built on first use and then kept: asking for a profile builds the client, which in
 * turn loads the options. Lookup and password failures leave as ECliExit, carrying both exit code
 * and text. The progress calls do nothing until SetProgressForm has created the display.
 */
#include "cli/CliContext.h"

#include "categories/BackupCategory.h"
#include "common/OptionsStore.h"
#include "common/TextFunctions.h"
#include "engine/BackupFileProcessor.h"
#include "platform/Terminal.h"
#include "target/ThunderbirdApplication.h"

#include <QFile>
#include <QJsonDocument>

namespace {

// The phase a processor's status stands for, as the progress line names it.
QString PhaseName(TProcessStatus status)
{
    switch (status) {
    case psPreparing:
        return QStringLiteral("preparing");
    case psCompressing:
        return QStringLiteral("compressing");
    case psExtracting:
        return QStringLiteral("restoring");
    case psTestingCRC:
        return QStringLiteral("testing");
    case psTestingCompleteness:
        return QStringLiteral("checking");
    default:
        return QStringLiteral("finishing");
    }
}

} // namespace

TCliContext::TCliContext(FILE* out, FILE* err)
    : Out(out, QIODevice::WriteOnly), Err(err, QIODevice::WriteOnly),
      ErrIsTerminal(IsTerminal(err))
{
}

// Defined here, where TThunderbirdApplication is a complete type; the header only forward-declares
// it, and unique_ptr needs the full type to delete it.
TCliContext::~TCliContext() = default;

void TCliContext::LoadOptions()
{
    // Read only: a scheduled run must not overwrite what an open options dialog is editing, and
    // the command line registers nothing with the add-on.
    m_options = std::make_unique<TOptionsSnapshot>(LoadOptionsSnapshot());
    // The temporary folder takes effect with the first call of Options() or Application(), not
    // when the context is constructed.
    SetProgramTempFolder(m_options->Options.TempFolder);
}

const TOptionsSnapshot& TCliContext::Options()
{
    if (!m_options)
        LoadOptions();
    return *m_options;
}

TThunderbirdApplication& TCliContext::Application()
{
    if (!m_application)
        m_application =
            MakeTargetApplication<TThunderbirdApplication>(Options().PortableSearchPaths);
    return *m_application;
}

TAppProfile* TCliContext::FindProfile(const QString& x)
{
    // An ambiguous name is a usage error (2), since the user can give the id instead; no match is
    // a plain failure (1), worded below by whether a name was given.
    const TProfileMatch match = Application().FindProfile(x);
    switch (match.Result) {
    case TProfileLookup::Found:
        return match.Profile;
    case TProfileLookup::Ambiguous:
        throw ECliExit{ecUsage, QStringLiteral("kvb: two profiles are named \"%1\"; give the "
                                               "profile's id instead")
                                    .arg(x)};
    case TProfileLookup::NotFound:
        break;
    }
    if (x.isEmpty())
        throw ECliExit{ecFailed, QStringLiteral("kvb: no Thunderbird profile found")};
    throw ECliExit{ecFailed, QStringLiteral("kvb: no profile \"%1\"").arg(x)};
}

QString TCliContext::ReadPasswordFile(const QString& path)
{
    QFile file;
    const bool opened = path == QLatin1String("-")
                            ? file.open(stdin, QIODevice::ReadOnly)
                            : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        throw ECliExit{ecUsage, QStringLiteral("kvb: cannot read the password file %1: %2")
                                    .arg(path, file.errorString())};
    // Only the first line counts: "  pass word \r\n" gives "pass word", while a blank first line
    // is refused even if a later line has text. Spaities inside stay, spaces at either end do not.
    QString line = QString::fromUtf8(file.readLine());
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    line = line.trimmed();
    if (line.isEmpty())
        throw ECliExit{ecUsage,
                       QStringLiteral("kvb: the password file %1 holds no password").arg(path)};
    return line;
}

void TCliContext::ShowProgress(const QString& phase, int percent, qint64 totalBytes)
{
    if (m_progress)
        m_progress->Show(phase, percent, totalBytes);
}

void TCliContext::ShowProgress(const TBackupFileProcessor& processor, int percent)
{
    // The phase and the byte total come from the processor at this moment; only the percentage is
    // the caller's.
    ShowProgress(PhaseName(processor.GetStatus()), percent, processor.PhaseBytes());
}

void TCliContext::EndProgress()
{
    if (m_progress)
        m_progress->End();
}

void TCliContext::BreakProgressLine()
{
    if (m_progress)
        m_progress->BreakLine();
}

void TCliContext::PrintJson(const QJsonObject& result)
{
    Out << QJsonDocument(result).toJson(QJsonDocument::Compact) << '\n';
    // RunKvb reads this flag to decide whether a failure still needs an error object.
    m_jsonPrinted = true;
}
