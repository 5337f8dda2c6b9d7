/*
 * Turns a message request into a modal dialog and its answer into a reply. Show brings the call to
 * the thread this object lives in, and ShowHere then chooses between console, TDMMessageForm and
 * QMessageBox. A calling worker is blocked until the reply is filled in, and an exception raised
 * while showing is passed back to it.
 */
#include "gui/GuiMessageService.h"

#include "common/ConsoleMessageService.h"
#include "gui/DMMessageForm.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <exception>

namespace {

struct TBoxButton
{
    TDMMsgDlgBtn Button;
    QMessageBox::StandardButton Standard;
};

// Read in both directions: from requested buttons to Qt's, and from the clicked one back to a
// result. Help has no entry, so the system box leaves it out.
const TBoxButton kBoxButtons[] = {
    {TDMMsgDlgBtn::Yes, QMessageBox::Yes},         {TDMMsgDlgBtn::No, QMessageBox::No},
    {TDMMsgDlgBtn::OK, QMessageBox::Ok},           {TDMMsgDlgBtn::Cancel, QMessageBox::Cancel},
    {TDMMsgDlgBtn::Abort, QMessageBox::Abort},     {TDMMsgDlgBtn::Retry, QMessageBox::Retry},
    {TDMMsgDlgBtn::Ignore, QMessageBox::Ignore},   {TDMMsgDlgBtn::NoToAll, QMessageBox::NoToAll},
    {TDMMsgDlgBtn::YesToAll, QMessageBox::YesToAll}, {TDMMsgDlgBtn::Close, QMessageBox::Close},
};

QMessageBox::Icon BoxIcon(TMessageIcon icon)
{
    switch (icon) {
    case TMessageIcon::Exclamation:
        return QMessageBox::Warning;
    case TMessageIcon::Stop:
        return QMessageBox::Critical;
    case TMessageIcon::Information:
        return QMessageBox::Information;
    case TMessageIcon::Question:
        return QMessageBox::Question;
    case TMessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The CR LF pair goes first; otherwise it would turn into two line breaks.
QString DisplayText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

TMessageReply ShowSystemBox(const TMessageRequest& request)
{
    QMessageBox box(BoxIcon(request.Icon), request.Title, DisplayText(request.Text),
                    QMessageBox::NoButton, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QMessageBox::StandardButtons standard;
    for (const TBoxButton& b : kBoxButtons)
        if (request.Buttons.Contains(b.Button))
            standard |= b.Standard;
    // A request without a usable button still gets OK, so that the box can be answered.
    if (!standard)
        standard = QMessageBox::Ok;
    box.setStandardButtons(standard);
    if (standard & QMessageBox::Ok)
        box.setDefaultButton(QMessageBox::Ok);
    // Escape and the frame's close button count as the first of Cancel, No and OK that is present.
    if (standard & QMessageBox::Cancel)
        box.setEscapeButton(QMessageBox::Cancel);
    else if (standard & QMessageBox::No)
        box.setEscapeButton(QMessageBox::No);
    else if (standard & QMessageBox::Ok)
        box.setEscapeButton(QMessageBox::Ok);
    box.exec();

    TMessageReply reply;
    // Stays in force if the clicked button is not in the table.
    reply.Result = mrCancel;
    const auto clicked = box.standardButton(box.clickedButton());
    for (const TBoxButton& b : kBoxButtons)
        if (b.Standard == clicked)
            reply.Result = DMButtonResult(b.Button);
    return reply;
}

// Passes no default button, so the form picks OK, Yes or Retry itself.
TMessageReply ShowDMDialog(const TMessageRequest& request)
{
    const auto form = CreateDMMessageDialog(
        request.Text, request.Kind, request.Buttons, request.HelpTopic, request.HelpFile,
        request.NoMoreChecked, request.RegistryKey, request.Id, request.NoMoreActive,
        GuiMessageService::kMaxTextWidth);
    TMessageReply reply;
    reply.Result = form->exec();
    // The check box is read after exec(), while the form still exists; its state is returned
    // whichever button closed the dialog.
    reply.NoMoreChecked = form->IsNoMoreChecked();
    return reply;
}

} // namespace

GuiMessageService::GuiMessageService(QObject* parent) : QObject(parent) {}

TMessageReply GuiMessageService::Show(const TMessageRequest& request)
{
    // Needed because a blocking queued call to the own thread would deadlock.
    if (QThread::currentThread() == thread())
        return ShowHere(request);

    TMessageReply reply;
    std::exception_ptr failure;
    // The lambda may use the local variables by reference, since this call returns only after it
    // has run.
    QMetaObject::invokeMethod(
        this,
        [&] {
            // An exception must not leave through Qt's event loop, so it is stored here and thrown
            // again in the calling thread.
            try {
                reply = ShowHere(request);
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
    return reply;
}

// Must run on the GUI thread; Show sees to that.
TMessageReply GuiMessageService::ShowHere(const TMessageRequest& request)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // No widgets without a QApplication: say it on the console instead.
        static ConsoleMessageService console(TConsoleAnswerPolicy::AnswerNo);
        return console.Show(request);
    }
    if (request.Style == TMessageStyle::DMDialog)
        return ShowDMDialog(request);
    return ShowSystemBox(request);
}
