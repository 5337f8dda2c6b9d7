/*
 * Plays the user of the password dialog and the report window by sending key presses and mouse
 * clicks to their real controls. CheckStoredPassword and Show return only after the form is
 * closed, so the input is queued on timers before each of these calls. The password tests count
 * how often the form came up ready for typing and which messages were shown; the report test
 * compares the text on screen with the saved file.
 */
#include "gui/ReportDlg.h"
#include "gui/ZipPasswordDlg.h"
#include "util/ScriptedMessageService.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Types text into the password box of the next shown form and presses Enter (or Escape).
// Counts the times the form came up with the focus in an empty password box.
void AnswerNextForm(TZipPasswordDlgForm& form, const QString& text, int& readyShown,
                    bool cancel = false)
{
    // The form is the timer's context object, so nothing is typed if it is destroyed first. The
    // text and the cancel flag are copied into the lambda, but readyShown is a reference and must
    // live until the timer has fired.
    QTimer::singleShot(0, &form, [&form, &readyShown, text, cancel] {
        if (form.isVisible() && form.focusWidget() == form.passEdit &&
            form.passEdit->text().isEmpty())
            ++readyShown;
        QTest::keyClicks(form.passEdit, text);
        QTest::keyClick(form.passEdit, cancel ? Qt::Key_Escape : Qt::Key_Return);
    });
}

} // namespace

class TestEngineDialogs : public QObject
{
    Q_OBJECT

private slots:
    void passwordDialogAsksAgainAfterAWrongPassword();
    void passwordDialogCancel();
    void reportFormShowsAndSavesTheReport();
};

void TestEngineDialogs::passwordDialogAsksAgainAfterAWrongPassword()
{
    ScriptedMessageService messages;
    TZipPasswordDlg dlg;
    QCOMPARE(dlg.Form().passEdit->echoMode(), QLineEdit::Password);
    int readyShown = 0;
    AnswerNextForm(dlg.Form(), QStringLiteral("Secret"), readyShown);
    // After message 2768 the form shows again with an empty box.
    QTimer::singleShot(50,
                       [&] { AnswerNextForm(dlg.Form(), QStringLiteral(" secret "), readyShown); });
    // The first answer fails on case alone, Secret against secret. The second has the right
    // letters with a space on each side and passes, so outer spaces do not count in the
    // comparison.
    QVERIFY(dlg.CheckStoredPassword(QStringLiteral("secret")));
    QCOMPARE(readyShown, 2);
    QCOMPARE(messages.shownIds(), QList<uint16_t>{2768});
    // The password comes back as it was typed, with the spaces that the comparison ignored.
    QCOMPARE(dlg.EnteredPassword(), QStringLiteral(" secret "));
    QVERIFY(dlg.Accepted());
}

void TestEngineDialogs::passwordDialogCancel()
{
    ScriptedMessageService messages;
    TZipPasswordDlg dlg;
    int readyShown = 0;
    AnswerNextForm(dlg.Form(), QStringLiteral("secret"), readyShown, true);
    // The right password is in the box when Escape is pressed, so the false result comes from the
    // cancelling and not from a mismatch.
    QVERIFY(!dlg.CheckStoredPassword(QStringLiteral("secret")));
    QCOMPARE(readyShown, 1);
    QVERIFY(dlg.EnteredPassword().isEmpty());
    QCOMPARE(messages.count(), 0);
}

void TestEngineDialogs::reportFormShowsAndSavesTheReport()
{
    QTemporaryDir dir;
    TReportDlg dlg;
    dlg.AddWrappedText(QString(70, 'a') + QStringLiteral(" ") + QString(20, 'b'));
    dlg.AddText(QStringLiteral("one\r\ntwo"));
    TReportForm& form = dlg.Form();
    QCOMPARE(form.ReportMemo->lineWrapMode(), QPlainTextEdit::NoWrap);
    QVERIFY(form.ReportMemo->isReadOnly());
    // The columns line up: every character as wide as the next.
    const QFontMetrics metrics(form.ReportMemo->font());
    QCOMPARE(metrics.horizontalAdvance(QLatin1Char('i')),
             metrics.horizontalAdvance(QLatin1Char('W')));
    // The 70 letters, the space and the 20 letters make 91 characters, which are broken after the
    // space; the space stays at the end of the first line. The pair \r\n counts as a single line
    // break.
    QCOMPARE(form.ReportMemo->toPlainText(),
             QString(70, 'a') + QStringLiteral(" \n") + QString(20, 'b') + "\none\ntwo");

    // The answer has no extension, yet the file is looked for as report.txt, so saving has to add
    // it.
    form.AskFileName = [&] { return dir.filePath(QStringLiteral("report")); };
    QTest::mouseClick(form.saveButton, Qt::LeftButton);
    QFile saved(dir.filePath(QStringLiteral("report.txt")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), (form.ReportMemo->toPlainText() + "\n").toUtf8());

    // Show blocks until OK is pressed, so the click is queued before it.
    QTimer::singleShot(0, &form, [&] { QTest::mouseClick(form.okButton, Qt::LeftButton); });
    dlg.Show(QString());
    QCOMPARE(form.windowTitle(), QString());
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

QTEST_MAIN(TestEngineDialogs)
#include "TestEngineDialogs.moc"
