#pragma once

#include "engine/ReportText.h"

#include <QDialog>
#include <functional>

class QPlainTextEdit;
class QPushButton;

// The report window: the text in a fixed-pitch box laid out for 75 characters a line, OK and
// Save (as a text file).
class TReportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TReportForm(QWidget* parent = nullptr);

    QPlainTextEdit* ReportMemo = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* saveButton = nullptr;
    TReportText Report;

    // Shows Report's lines.
    void ShowReport();
    // Asks for a file name and writes the lines there with ".txt" appended.
    void saveButtonClick();
    // Chooses the name to save under; empty when the user cancelled. Tests replace it.
    std::function<QString()> AskFileName;
};

class TReportDlg
{
public:
    explicit TReportDlg(QWidget* parent = nullptr);

    void AddText(const QString& text);
    void AddWrappedText(const QString& text);
    void SetReport(const TReportText& report);
    // Sets the caption and shows the window modally.
    void Show(const QString& caption);
    TReportForm& Form() { return m_form; }

private:
    TReportForm m_form;
};

// Shows report in a report window over parent until the user closes it.
void ShowReportWindow(QWidget* parent, const TReportText& report);
