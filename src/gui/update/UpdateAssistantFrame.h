#pragma once

#include "common/Version.h"

#include <QFrame>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class TDMUpdateAssistant;

// The update panel's content: the version in use, what the server offers and its description,
// and the buttons to search and to open the download page. The search runs while the window
// stays usable; its end is shown here and told through SearchFinished.
class TUpdateAssistantFrame : public QFrame
{
    Q_OBJECT

public:
    explicit TUpdateAssistantFrame(QWidget* parent = nullptr);
    ~TUpdateAssistantFrame() override;

    // Not owned.
    TDMUpdateAssistant* Assistant = nullptr;
    TVersion CurrentVersion;
    QString DownloadPage;

    void SetAssistant(TDMUpdateAssistant* assistant);
    // The state before a search; a search still running is abandoned.
    void Reset();
    // Starts a search; false when there is no assistant to ask.
    bool Search();
    bool IsSearching() const { return m_searching; }
    // Shows how a search ended (a TUpdateInfoResult) from the assistant's fields; true for a
    // success. Failures show their message.
    bool ShowResult(int result);

    void SearchButtonClick();
    void DownloadButtonClick();

    QLabel* HeadlineLb = nullptr;
    QLabel* InfoTextLb = nullptr;
    QLabel* CurrentVersionCapLb = nullptr;
    QLabel* CurrentVersionLb = nullptr;
    QLabel* ServerVersionCapLb = nullptr;
    QLabel* ServerVersionLb = nullptr;
    QLabel* ServerVersionDateCapLb = nullptr;
    QLabel* ServerVersionDateLb = nullptr;
    QLabel* UpdateTypeCapLb = nullptr;
    QLabel* UpdateTypeLb = nullptr;
    QLabel* InfoMemoCapLb = nullptr;
    QPlainTextEdit* UpdateInfoMemo = nullptr;
    QPushButton* updateSearchBt = nullptr;
    QPushButton* updateDownloadBt = nullptr;

signals:
    // A search ended and its result is shown; succeeded is false after a failure's message.
    void SearchFinished(bool succeeded);

private:
    void BuildFrame();
    void AssistantFinished(int result);

    bool m_searching = false;
};
