#include "app/AppManager.h"
#include "app/OptionsManager.h"
#include "common/KavorenError.h"
#include "common/MessageService.h"
#include "common/Messages.h"
#include "common/StringIds.h"
#include "common/Strings.h"
#include "gui/BackupAppMainForm.h"
#include "gui/DMMessageForm.h"
#include "gui/GuiDesktop.h"
#include "gui/GuiMessageService.h"
#include "gui/KVBInfoScreenForm.h"
#include "gui/KVBOptionsForm.h"
#include "gui/TranslationManager.h"
#include "gui/backup/BackupManager.h"
#include "gui/backup/WizardScreenshots.h"
#include "gui/restore/RestoreManager.h"
#include "gui/restore/RestoreScreenshots.h"
#include "gui/update/UpdateManager.h"
#include "gui/update/UpdateScreenshots.h"
#include "gui/viewer/ViewerManager.h"
#include "gui/viewer/ViewerScreenshots.h"
#include "platform/Clock.h"
#include "platform/Desktop.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QTabWidget>
#include <QPalette>
#include <QTimer>
#include <cstdio>
#include <exception>
#include <memory>

namespace {

// The message dialog as the wizards ask before they close: with the do-not-show-again box and
// the help link, once more with a Help button, and an error without either.
void SaveMessageScreenshots(const QString& folder, const TBackupAppManager& manager)
{
    struct TShot
    {
        const char* Name;
        uint16_t Id;
        TDMMsgDlgType Kind;
        TDMMsgDlgButtons Buttons;
        bool WithHelp;
    };
    const TShot shots[] = {
        {"confirm-help-link",
         sidMsgCloseBackupWizard,
         TDMMsgDlgType::Confirmation,
         {TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Cancel},
         true},
        {"confirm-help-button",
         sidMsgCloseBackupWizard,
         TDMMsgDlgType::Confirmation,
         {TDMMsgDlgBtn::OK, TDMMsgDlgBtn::Cancel, TDMMsgDlgBtn::Help},
         true},
        {"error", sidPasswordWrongEnterAgain, TDMMsgDlgType::Error, {TDMMsgDlgBtn::OK}, false},
    };
    for (const TShot& shot : shots) {
        const auto form =
            CreateDMMessageDialog(GetString(shot.Id), shot.Kind, shot.Buttons, QString(),
                                  shot.WithHelp ? manager.HelpFile : QString(), false,
                                  QStringLiteral("Messages"), shot.Id, shot.WithHelp, 0);
        form->show();
        QApplication::processEvents();
        form->grab().save(folder + QStringLiteral("/message-") + QLatin1String(shot.Name) +
                          QStringLiteral(".png"));
    }
}

// Development aid: with KAVOREN_SCREENSHOTS=<folder> the program saves pictures of the main
// window, of every options tab, of every page of the backup and restore wizards, of every tab
// of the viewer, of the update panel and of the message dialog into that folder and ends.
void SaveScreenshots(const QString& folder, TBackupAppMainForm& main, TKVBOptionsForm& options,
                     TBackupAppManager& manager)
{
    QDir().mkpath(folder);
    main.grab().save(folder + QStringLiteral("/main.png"));
    options.HideUnusedTabs();
    manager.OptionsManager->LoadOptions();
    manager.OptionsManager->OptionsToForm();
    options.show();
    QTabWidget* tabs = options.Tabs();
    for (int i = 0; i < tabs->count(); ++i) {
        if (!tabs->isTabVisible(i))
            continue;
        tabs->setCurrentIndex(i);
        QApplication::processEvents();
        options.grab().save(folder + QStringLiteral("/options-") + tabs->widget(i)->objectName() +
                            QStringLiteral(".png"));
    }
    options.hide();
    SaveBackupWizardScreenshots(folder, manager, main);
    SaveRestoreWizardScreenshots(folder, manager, main);
    SaveViewerScreenshots(folder, manager, main);
    SaveUpdateScreenshots(folder, manager, main);
    SaveMessageScreenshots(folder, manager);
}

void UseDarkPalette(QApplication& app)
{
    QApplication::setStyle(QStringLiteral("Fusion"));
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b2f33));
    dark.setColor(QPalette::WindowText, QColor(0xe6e9ec));
    dark.setColor(QPalette::Base, QColor(0x1f2226));
    dark.setColor(QPalette::AlternateBase, QColor(0x2f3439));
    dark.setColor(QPalette::Text, QColor(0xe6e9ec));
    dark.setColor(QPalette::Button, QColor(0x363b40));
    dark.setColor(QPalette::ButtonText, QColor(0xe6e9ec));
    dark.setColor(QPalette::Highlight, QColor(0x3d6fa3));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x7d848b));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x7d848b));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x7d848b));
    app.setPalette(dark);
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        std::fprintf(stderr, "kavoren: no display found (DISPLAY and WAYLAND_DISPLAY are not set). "
                             "Start Kavoren on a desktop session.\n");
        return 1;
    }
    KeepLocalTimeZone();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kavoren"));
    // Lets the desktop match the windows with the launcher and its icon; where the desktop
    // takes the icon from the window (X11), the installed theme icon is given to it.
    QGuiApplication::setDesktopFileName(QStringLiteral(KAVOREN_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral(KAVOREN_APP_ID)));
    QApplication::setApplicationVersion(QStringLiteral(KAVOREN_VERSION_TEXT));

    // Documents, help pages and the folder chooser go to the desktop from now on.
    InstallDesktop(std::make_unique<TGuiDesktop>());
    SubManagerFactories().TranslationManager = &MakeTranslationManager;
    SubManagerFactories().BackupManager = &MakeBackupManager;
    SubManagerFactories().RestoreManager = &MakeRestoreManager;
    SubManagerFactories().ViewerManager = &MakeViewerManager;
    SubManagerFactories().UpdateManager = &MakeUpdateManager;

    const QString shots = qEnvironmentVariable("KAVOREN_SCREENSHOTS");
    // The pictures of a dark desktop: a dark palette as such a desktop hands it to the program.
    if (!shots.isEmpty() && qEnvironmentVariable("KAVOREN_SCREENSHOT_PALETTE") == QLatin1String("dark"))
        UseDarkPalette(app);
    GuiMessageService messages;
    // A screenshot run must not stop at a message box; its messages go to the console.
    if (shots.isEmpty())
        SetMessageService(&messages);

    int result = 0;
    {
        TBackupAppMainForm mainForm;
        TKVBOptionsForm optionsForm(&mainForm);
        TKVBInfoScreenForm infoScreen(&mainForm);

        // The running program's own path, not the name it was called by.
        QStringList args = QApplication::arguments();
        if (!args.isEmpty())
            args[0] = QApplication::applicationFilePath();
        auto manager = std::make_unique<TKavorenAppManager>(args);
        QApplication::processEvents();
        manager->SetMainForm(&mainForm);
        QApplication::processEvents();
        manager->SetInfoScreen(&infoScreen);
        QApplication::processEvents();
        manager->SetOptionsForm(&optionsForm);
        QApplication::processEvents();
        try {
            manager->Run();
        } catch (const std::exception& e) {
            // A fault in the start-up is reported; the window stays usable (the viewer needs
            // nothing that the start-up prepares). The detail is the log's.
            const EKavorenError error = AsKavorenError(e);
            qWarning().noquote() << "start-up failed:" << error.Detail();
            ShowErrorMsgFmt(error.MessageId(), error.Args());
            mainForm.ShowWindow();
        }

        if (!shots.isEmpty()) {
            QTimer::singleShot(200, &app, [&] {
                SaveScreenshots(shots, mainForm, optionsForm, *manager);
                mainForm.close();
            });
        }
        result = QApplication::exec();
        // The options are written back when the manager goes.
        manager.reset();
    }
    SetMessageService(nullptr);
    InstallDesktop(nullptr);
    return result;
}
