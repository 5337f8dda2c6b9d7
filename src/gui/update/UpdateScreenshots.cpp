/*
 * Puts the real update panel into two states and saves a PNG of the whole window after each, then
 * returns to the main page.
 */
#include "gui/update/UpdateScreenshots.h"

#include "app/AppManager.h"
#include "app/UpdateAssistant.h"
#include "gui/update/UpdateAssistantFrame.h"
#include "gui/update/UpdateManager.h"

#include <QApplication>
#include <QDate>
#include <QWidget>

void SaveUpdateScreenshots(const QString& folder, TBackupAppManager& manager, QWidget& window)
{
    auto* update = dynamic_cast<TUpdateManager*>(manager.UpdateManager.get());
    if (!update)
        return;
    const auto shoot = [&](const QString& name) {
        // Pending events run first and layout requests still queued are delivered after them, so
        // that the grab shows the labels arranged for their new texts.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        window.grab().save(folder + QStringLiteral("/update-") + name + QStringLiteral(".png"));
    };
    update->ShowAssistant();
    shoot(QStringLiteral("0-start"));

    const TVersion running = update->Frame->CurrentVersion;
    const TVersion offered(running.Major, running.Minor + 1, 0, 0);
    const QString info = offered.ToString() + QLatin1Char('\n') +
                         QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")) +
                         QStringLiteral("\nMINOR\n");
    update->Assistant->ReadUpdateInfo(info.toUtf8());
    update->Assistant->InfoText =
        QStringLiteral("Kavoren %1\n\n- Faster backups of large mail folders.\n"
                       "- The update search works through an HTTP proxy.\n")
            .arg(offered.ToShortString());
    update->Frame->ShowResult(uirSuccess);
    shoot(QStringLiteral("1-result"));
    manager.ShowMainPage();
}
