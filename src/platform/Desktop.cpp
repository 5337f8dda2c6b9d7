#include "platform/Desktop.h"

namespace {

// Without a window system there is nobody to show a page or a folder chooser to.
class TNoDesktop : public IDesktop
{
public:
    bool OpenDocument(const QString&) override { return false; }
    bool ShowHtmlHelp(const QString&, const QString&) override { return false; }
    QString BrowseForFolder(const QString&, const QString&) override { return {}; }
};

} // namespace

std::unique_ptr<IDesktop> CreateDefaultDesktop()
{
    return std::make_unique<TNoDesktop>();
}
