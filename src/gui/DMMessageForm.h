#pragma once

#include "common/MessageService.h"

#include <QDialog>
#include <QLabel>
#include <QList>
#include <memory>
#include <optional>

class QCheckBox;
class QPushButton;

// The link below the message that opens the help page of the message.
class TDMMessageDialogHelpLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TDMMessageDialogHelpLabel(QWidget* parent = nullptr);

    QString HelpFile;
    QString HelpTopic;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// The maker's message dialog: icon, word-wrapped text, optional do-not-show-again box and help
// link, and a panel of equally wide buttons. Built by CreateDMMessageDialog; exec() returns the
// result of the button that closed it.
class TDMMessageForm : public QDialog
{
    Q_OBJECT

public:
    TDMMessageForm();

    QCheckBox* NoMoreCheckBox = nullptr; // none unless do-not-show-again is active
    QLabel* MessageLabel = nullptr;      // control name "Message"

    // The form's own help (used by the Help button).
    QString HelpFile;
    QString HelpTopic;
    QString Key;
    uint16_t Id = 0;

    bool IsNoMoreChecked() const;
    // Puts title, text and button captions on the clipboard in the form of a system message box.
    void CopyToClipboard();
    QString ClipboardText() const;

    QString Text() const { return m_text; }
    QPushButton* Button(TDMMsgDlgBtn button) const;
    QList<QPushButton*> Buttons() const; // in value order
    QPushButton* DefaultButton() const { return m_default; }
    QPushButton* CancelButton() const { return m_cancel; } // closed by Escape; may be none
    TDMMessageDialogHelpLabel* HelpLabel() const { return m_helpLabel; }
    QWidget* ButtonPanel() const { return m_panel; }

public slots:
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend std::unique_ptr<TDMMessageForm>
    CreateDMMessageDialog(const QString&, TDMMsgDlgType, TDMMsgDlgButtons, const QString&,
                          const QString&, bool, const QString&, uint16_t, bool, int,
                          std::optional<TDMMsgDlgBtn>);

    void ButtonClicked(TDMMsgDlgBtn button);

    QString m_text;
    QList<QPair<TDMMsgDlgBtn, QPushButton*>> m_buttons;
    QPushButton* m_default = nullptr;
    QPushButton* m_cancel = nullptr;
    TDMMessageDialogHelpLabel* m_helpLabel = nullptr;
    QWidget* m_panel = nullptr;
};

// The widest the message text may be laid out: maxTextWidth, but never more than half the
// screen; half the screen when maxTextWidth is 0 or less.
int DMMessageTextWidthLimit(int maxTextWidth, int screenWidth);

// Builds the dialog without showing it. The default button is defaultButton when it is one of
// buttons, otherwise OK, Yes or Retry, whichever comes first in the set.
std::unique_ptr<TDMMessageForm>
CreateDMMessageDialog(const QString& text, TDMMsgDlgType kind, TDMMsgDlgButtons buttons,
                      const QString& helpTopic, const QString& helpFile, bool noMoreChecked,
                      const QString& key, uint16_t id, bool noMoreActive, int maxTextWidth,
                      std::optional<TDMMsgDlgBtn> defaultButton = std::nullopt);

// Opens a help page of the message dialogs (ShowHelpPage: in the browser, or says why not).
void OpenDMMessageHelp(const QString& helpFile, const QString& topic);
