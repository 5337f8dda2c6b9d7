#include "util/RecordingDesktop.h"

namespace {

class TDesktopStandIn : public IDesktop
{
public:
    explicit TDesktopStandIn(TRecordingDesktop* owner) : m_owner(owner) {}

    bool OpenDocument(const QString& target) override
    {
        m_owner->Opened.append(target);
        return m_owner->Answer;
    }

    bool ShowHtmlHelp(const QString& helpFile, const QString& topic) override
    {
        // "a.chm" with topic "b.html" is recorded as "a.chm::/b.html".
        m_owner->HelpTopics.append(helpFile + QStringLiteral("::/") + topic);
        return m_owner->Answer;
    }

    QString BrowseForFolder(const QString& title, const QString& startFolder) override
    {
        m_owner->FolderTitles.append(title);
        // With no ChooseFolder set, the answer is an empty string.
        return m_owner->ChooseFolder ? m_owner->ChooseFolder(title, startFolder) : QString();
    }

private:
    TRecordingDesktop* m_owner;
};

} // namespace

TRecordingDesktop::TRecordingDesktop()
{
    InstallDesktop(std::make_unique<TDesktopStandIn>(this));
}

TRecordingDesktop::~TRecordingDesktop()
{
    InstallDesktop(nullptr);
}
