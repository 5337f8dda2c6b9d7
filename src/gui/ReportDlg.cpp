/*
 * Shows a text report in a modal window and can save it to a text file. Whatever is added through
 * TReportDlg goes into the form's Report first, and ShowReport then copies the whole of it to
 * ReportMemo. The memo is thus only a view, while saving reads Report, so a change to Report needs
 * a ShowReport call to become visible. ShowReportWindow does all of this in one call.
 */
#include "gui/ReportDlg.h"

#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/Strings.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

// Whether every character takes the same width, so that the report's columns line up. Asked of
// the glyphs: fontconfig does not mark every monospaced font as fixed pitch (Noto Sans Mono is
// not), and a font that says so would then be replaced for nothing.
bool ColumnsLineUp(const QFont& font)
{
    const QFontMetrics metrics(font);
    return metrics.horizontalAdvance(QLatin1Char('i')) ==
               metrics.horizontalAdvance(QLatin1Char('W')) &&
           metrics.horizontalAdvance(QLatin1Char('.')) ==
               metrics.horizontalAdvance(QLatin1Char('M'));
}

} // namespace

TReportForm::TReportForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TReportForm"));
    ReportMemo = new QPlainTextEdit(this);
    ReportMemo->setObjectName(QStringLiteral("ReportMemo"));
    ReportMemo->setReadOnly(true);
    ReportMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Qt may answer for a missing family with a proportional font in spite of the hints. The
    // replacement has to happen before the sizes below are measured from the font.
    if (!ColumnsLineUp(font))
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    ReportMemo->setFont(font);
    const QFontMetrics metrics(font);
    // Lines do not wrap, so the box must hold a full line, two spare characters and the vertical
    // scroll bar beside them.
    ReportMemo->setMinimumWidth(
        metrics.horizontalAdvance(QString(TReportText::kLineWidth + 2, 'M')) +
        ReportMemo->verticalScrollBar()->sizeHint().width());
    ReportMemo->setMinimumHeight(metrics.lineSpacing() * 25);

    okButton = new QPushButton(GetString(sidOK), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    saveButton = new QPushButton(GetString(sidSave), this);
    saveButton->setObjectName(QStringLiteral("saveButton"));
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(saveButton, &QPushButton::clicked, this, [this] { saveButtonClick(); });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ReportMemo);
    layout->addLayout(buttons);

    AskFileName = [this] {
        return QFileDialog::getSaveFileName(this, QString(), QString(),
                                            QStringLiteral("*.txt (*.txt)"));
    };
}

// Replaces the memo's whole text, which also puts the cursor back at the start.
void TReportForm::ShowReport()
{
    ReportMemo->setPlainText(Report.Text());
}

void TReportForm::saveButtonClick()
{
    // An unset AskFileName counts as a cancelled dialog, since calling an empty std::function
    // would throw.
    const QString name = AskFileName ? AskFileName() : QString();
    if (name.isEmpty())
        return;
    QString error;
    // The window stays open after a save, whether it worked or not; only a failure brings up a
    // message.
    if (!Report.SaveAsText(name, &error))
        ShowPlainMsg(error);
}

TReportDlg::TReportDlg(QWidget* parent) : m_form(parent)
{
    m_form.Report.Clear();
    m_form.ShowReport();
}

void TReportDlg::AddText(const QString& text)
{
    m_form.Report.AddText(text);
    m_form.ShowReport();
}

void TReportDlg::AddWrappedText(const QString& text)
{
    m_form.Report.AddWrappedText(text);
    m_form.ShowReport();
}

void TReportDlg::SetReport(const TReportText& report)
{
    m_form.Report = report;
    m_form.ShowReport();
}

void TReportDlg::Show(const QString& caption)
{
    // The result of exec is dropped: OK and closing the window mean the same here.
    m_form.setWindowTitle(caption);
    m_form.exec();
}

void ShowReportWindow(QWidget* parent, const TReportText& report)
{
    TReportDlg dialog(parent);
    dialog.SetReport(report);
    dialog.Show(QString());
}
