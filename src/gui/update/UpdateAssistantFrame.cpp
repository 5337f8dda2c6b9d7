/*
 * Shows the search for a program update and its outcome. Search clears the frame and starts the
 * assistant; its Finished signal comes back through AssistantFinished, which has ShowResult fill
 * the fields or report the error and then emits SearchFinished. m_searching ties these together: a
 * result counts only while it is set. The download button is enabled only when the server's
 * version is the newer one.
 */
#include "gui/update/UpdateAssistantFrame.h"

#include "app/TranslationTable.h"
#include "app/UpdateAssistant.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "common/SystemFunctions.h"
#include "gui/NamedWidget.h"
#include "gui/TranslationManager.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name)
{
    auto* label = NewNamed<QLabel>(parent, name);
    // What the server sends is shown as it stands, never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

TUpdateAssistantFrame::TUpdateAssistantFrame(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("UpdateAssistantFrame"));
    // The widgets have to exist before the texts are applied to them, the buttons are connected
    // and Reset writes to the labels.
    BuildFrame();
    for (const TTranslationEntry& entry : UpdateAssistantFrameTexts())
        TTranslationManager::Apply(this, entry);
    connect(updateSearchBt, &QPushButton::clicked, this, [this] { SearchButtonClick(); });
    connect(updateDownloadBt, &QPushButton::clicked, this, [this] { DownloadButtonClick(); });
    Reset();
}

TUpdateAssistantFrame::~TUpdateAssistantFrame() = default;

void TUpdateAssistantFrame::BuildFrame()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    HeadlineLb = MakeLabel(this, "HeadlineLb");
    QFont bold = HeadlineLb->font();
    bold.setBold(true);
    // A base font of 9 points gives 13.5; the floating-point calls keep the half.
    bold.setPointSizeF(bold.pointSizeF() * 1.5);
    HeadlineLb->setFont(bold);
    column->addWidget(HeadlineLb);
    InfoTextLb = MakeLabel(this, "InfoTextLb");
    InfoTextLb->setWordWrap(true);
    column->addWidget(InfoTextLb);

    auto* form = new QFormLayout;
    // The label pointers are taken by reference, so the new widgets land in the frame's members.
    const auto addRow = [this, form](QLabel*& cap, const char* capName, QLabel*& value,
                                     const char* name) {
        cap = MakeLabel(this, capName);
        value = MakeLabel(this, name);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(cap, value);
    };
    addRow(CurrentVersionCapLb, "CurrentVersionCapLb", CurrentVersionLb, "CurrentVersionLb");
    addRow(ServerVersionCapLb, "ServerVersionCapLb", ServerVersionLb, "ServerVersionLb");
    addRow(ServerVersionDateCapLb, "ServerVersionDateCapLb", ServerVersionDateLb,
           "ServerVersionDateLb");
    addRow(UpdateTypeCapLb, "UpdateTypeCapLb", UpdateTypeLb, "UpdateTypeLb");
    column->addLayout(form);

    InfoMemoCapLb = MakeLabel(this, "InfoMemoCapLb");
    column->addWidget(InfoMemoCapLb);
    UpdateInfoMemo = new QPlainTextEdit(this);
    UpdateInfoMemo->setObjectName(QStringLiteral("UpdateInfoMemo"));
    UpdateInfoMemo->setReadOnly(true);
    InfoMemoCapLb->setBuddy(UpdateInfoMemo);
    column->addWidget(UpdateInfoMemo, 1);

    auto* buttons = new QHBoxLayout;
    updateSearchBt = NewNamed<QPushButton>(this, "updateSearchBt");
    updateDownloadBt = NewNamed<QPushButton>(this, "updateDownloadBt");
    buttons->addWidget(updateSearchBt);
    buttons->addWidget(updateDownloadBt);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// Accepts nullptr, which leaves the frame without an assistant. The old one is disconnected first,
// so its late Finished no longer arrives here, and setting the same assistant twice does not
// deliver each result twice.
void TUpdateAssistantFrame::SetAssistant(TDMUpdateAssistant* assistant)
{
    if (Assistant)
        Assistant->disconnect(this);
    Assistant = assistant;
    if (Assistant)
        connect(Assistant, &TDMUpdateAssistant::Finished, this,
                [this](int result) { AssistantFinished(result); });
}

void TUpdateAssistantFrame::Reset()
{
    if (m_searching && Assistant)
        Assistant->Abort();
    // From here on a Finished that still arrives from the ended search is dropped by
    // AssistantFinished.
    m_searching = false;
    // The label is written only here, so a changed CurrentVersion shows after the next Reset or
    // Search.
    CurrentVersionLb->setText(CurrentVersion.ToString());
    for (QLabel* label : {ServerVersionCapLb, ServerVersionLb, ServerVersionDateCapLb,
                          ServerVersionDateLb, UpdateTypeCapLb, UpdateTypeLb})
        label->setEnabled(false);
    for (QLabel* label : {ServerVersionLb, ServerVersionDateLb, UpdateTypeLb})
        label->setText(QStringLiteral("-"));
    UpdateInfoMemo->setEnabled(false);
    UpdateInfoMemo->clear();
    updateSearchBt->setEnabled(true);
    updateDownloadBt->setEnabled(false);
}

// True means that the search was started, not that it found something; the outcome comes with
// SearchFinished. Without an assistant the frame is still cleared, but no signal follows.
bool TUpdateAssistantFrame::Search()
{
    Reset();
    if (!Assistant)
        return false;
    // One search at a time: the button comes back when this one has ended.
    updateSearchBt->setEnabled(false);
    // Set before the request, so that a Finished emitted within GetUpdateInfo itself is not taken
    // for a stale one.
    m_searching = true;
    Assistant->GetUpdateInfo();
    return true;
}

void TUpdateAssistantFrame::AssistantFinished(int result)
{
    if (!m_searching)
        return;
    // The flag and the button are restored before the signal goes out, so a slot of SearchFinished
    // may call Search again without its new state being overwritten here.
    m_searching = false;
    updateSearchBt->setEnabled(true);
    emit SearchFinished(ShowResult(result));
}

// True means that usable information arrived, even if the installed version is already the latest.
// On false the message has been shown and the fields stay as Reset left them.
bool TUpdateAssistantFrame::ShowResult(int result)
{
    if (result == uirRequestFailed) {
        ShowErrorMsg(sidUpdateServerUnreachable);
        return false;
    }
    // Every code other than success and a failed request ends here, as does a missing assistant,
    // whose members are read below.
    if (result != uirSuccess || !Assistant) {
        ShowErrorMsg(sidUpdateInfoCorrupt);
        return false;
    }
    for (QLabel* label : {ServerVersionCapLb, ServerVersionLb, ServerVersionDateCapLb,
                          ServerVersionDateLb, UpdateTypeCapLb, UpdateTypeLb})
        label->setEnabled(true);
    ServerVersionLb->setText(Assistant->ServerVersion.ToString());
    ServerVersionDateLb->setText(
        QLocale().toString(Assistant->VersionDate.date(), QLocale::ShortFormat));
    // Type 1 is major; any other value is shown as minor.
    UpdateTypeLb->setText(
        GetString(Assistant->UpdateType == 1 ? sidUpdateTypeMajor : sidUpdateTypeMinor));
    UpdateInfoMemo->setEnabled(true);
    // With 10.1 installed and 10.2 on the server the info text appears and the download is
    // enabled. With an equal or older server version the button stays disabled from Reset.
    if (CompareVersions(CurrentVersion, Assistant->ServerVersion, 0) == vcSecondGreater) {
        UpdateInfoMemo->setPlainText(Assistant->InfoText);
        updateDownloadBt->setEnabled(true);
    } else {
        UpdateInfoMemo->setPlainText(GetString(sidLatestVersionInstalled));
    }
    return true;
}

// The return value is dropped: without an assistant a click merely clears the frame.
void TUpdateAssistantFrame::SearchButtonClick()
{
    Search();
}

// The page opened is not taken from the server's answer; ShowResult only enables the button.
void TUpdateAssistantFrame::DownloadButtonClick()
{
    OpenDocument(DownloadPage);
}
