#include "app/AppManager.h"
#include "app/OptionsManager.h"
#include "common/MessageService.h"
#include "common/RegistryFunctions.h"
#include "platform/Registry.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QFile>
#include <QTest>

namespace {

const QString kKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\");
const QString kMessages = kKey + QStringLiteral("Messages\\");
constexpr RootKey kCU = RootKey::CurrentUser;

// A dialog that never appears: Execute runs what the test wants the user to do.
class FakeOptionsForm : public IOptionsForm
{
public:
    bool Execute() override
    {
        if (OnExecute)
            return OnExecute();
        return false;
    }
    void HideUnusedTabs() override {}
    void SetInitialTab(const QString& tab) override { InitialTabs.append(tab); }
    void OptionsToForm(TBackupOptionsManager&) override { ++ToFormCount; }
    void FormToOptions(TBackupOptionsManager& m) override
    {
        if (OnFormToOptions)
            OnFormToOptions(m);
    }
    void SetRegisterButton(TFileKind kind, bool enabled, const QString& caption) override
    {
        ButtonEnabled[int(kind)] = enabled;
        ButtonCaption[int(kind)] = caption;
    }
    void ShowAddOnState(const TAddOnView& view) override { AddOn = view; }
    void SetPortablePaths(const QStringList& paths) override { Paths = paths; }
    void AddPortablePath(const QString& path) override { Paths.append(path); }
    QStringList PortablePaths() const override { return Paths; }
    void SetPortablePathStates(const QList<bool>& valid) override { States = valid; }

    std::function<bool()> OnExecute;
    std::function<void(TBackupOptionsManager&)> OnFormToOptions;
    int ToFormCount = 0;
    bool ButtonEnabled[2] = {false, false};
    QString ButtonCaption[2];
    TAddOnView AddOn;
    QStringList Paths;
    QList<bool> States;
    QStringList InitialTabs;
};

} // namespace

class TestOptionsManager : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_env = std::make_unique<ScratchEnvironment>();
        InstallRegistry(nullptr);
        m_app = std::make_unique<TKavorenAppManager>(QStringList{QStringLiteral("/opt/kavoren/kavoren")});
        m_app->SetApplicationIdentity();
        m_messages = std::make_unique<ScriptedMessageService>();
    }
    void cleanup()
    {
        m_messages.reset();
        m_app.reset();
        InstallRegistry(nullptr);
        m_env.reset();
    }

    void firstStartWritesEveryDefault_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("expected"); // bool, int or QString
        QTest::newRow("OpenInViewer") << "OpenInViewer" << QVariant(true);
        QTest::newRow("RecentBackupFolder") << "RecentBackupFolder" << QVariant(QString());
        QTest::newRow("UseRecentBackupFolder") << "UseRecentBackupFolder" << QVariant(true);
        QTest::newRow("RecentRestoreFolder") << "RecentRestoreFolder" << QVariant(QString());
        QTest::newRow("UseRecentRestoreFolder") << "UseRecentRestoreFolder" << QVariant(true);
        QTest::newRow("CompressionLevel") << "CompressionLevel" << QVariant(1);
        QTest::newRow("DoEnctyption") << "DoEnctyption" << QVariant(false);
        QTest::newRow("DoCRCCheck") << "DoCRCCheck" << QVariant(true);
        QTest::newRow("DoCompleteCheck") << "DoCompleteCheck" << QVariant(true);
        QTest::newRow("AllwaysDoManualBackup") << "AllwaysDoManualBackup" << QVariant(false);
        QTest::newRow("DoSilentBackup") << "DoSilentBackup" << QVariant(true);
        QTest::newRow("DoDeleteCount") << "DoDeleteCount" << QVariant(true);
        QTest::newRow("DoDeleteAge") << "DoDeleteAge" << QVariant(true);
        QTest::newRow("DeleteCount") << "DeleteCount" << QVariant(10);
        QTest::newRow("DeleteAge") << "DeleteAge" << QVariant(30);
        QTest::newRow("ShowAppActiveMsg") << "ShowAppActiveMsg" << QVariant(true);
        QTest::newRow("ShowOverrideBackupMsg") << "ShowOverrideBackupMsg" << QVariant(true);
        QTest::newRow("ShowOverrideExistingMsg") << "ShowOverrideExistingMsg" << QVariant(true);
        QTest::newRow("ShowConfirmCancelMsg") << "ShowConfirmCancelMsg" << QVariant(true);
        QTest::newRow("ShowParamfileInfoPage") << "ShowParamfileInfoPage" << QVariant(true);
        QTest::newRow("DoAutoRun") << "DoAutoRun" << QVariant(true);
        QTest::newRow("CloseOnlyWhenInactive") << "CloseOnlyWhenInactive" << QVariant(true);
        QTest::newRow("DoUpdateSearch") << "DoUpdateSearch" << QVariant(true);
        QTest::newRow("SearchInterval") << "SearchInterval" << QVariant(90);
        QTest::newRow("UseProxySettings") << "UseProxySettings" << QVariant(false);
        QTest::newRow("ProxyUsername") << "ProxyUsername" << QVariant(QString());
        QTest::newRow("ProxyPassword") << "ProxyPassword" << QVariant(QString());
        QTest::newRow("ProxyPort") << "ProxyPort" << QVariant(0);
        QTest::newRow("ProxyName") << "ProxyName" << QVariant(QString());
        QTest::newRow("EncryptionMethod") << "EncryptionMethod" << QVariant(3);
        QTest::newRow("TBPortableSearchPath") << "TBPortableSearchPath" << QVariant(QString());
    }
    void firstStartWritesEveryDefault()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        QVERIFY(!ValueExists(kCU, kKey, name));
        TTBOptionsManager options(m_app.get());
        // Read straight from the store, without creating: the load must have written it.
        QVERIFY2(ValueExists(kCU, kKey, name), qPrintable(name));
        if (expected.typeId() == QMetaType::Bool) {
            QCOMPARE(ReadInteger(kCU, kKey, name, false, -1), expected.toBool() ? 1 : 0);
        } else if (expected.typeId() == QMetaType::Int) {
            QCOMPARE(ReadInteger(kCU, kKey, name, false, -1), expected.toInt());
        } else {
            QString text = QStringLiteral("<missing>");
            ReadStringNoCreate(kCU, kKey, name, text);
            QCOMPARE(text, expected.toString());
        }
        QVERIFY(!KeyExists(kCU, kMessages));
    }

    void firstStartFolderDefaults()
    {
        TTBOptionsManager options(m_app.get());
        const QString home = m_env->Home();
        QVERIFY(options.Options.DefaultBackupFolder.endsWith(QStringLiteral("Backups/")));
        QVERIFY(options.Options.DefaultBackupFolder.startsWith(home));
        QCOMPARE(options.Options.DefaultRestoreFolder, options.Options.DefaultBackupFolder);
        QVERIFY(options.AppDataFolder.endsWith(QStringLiteral("/Dunmarel/Kavoren/")));
        QVERIFY(options.Options.TempFolder.endsWith(QLatin1Char('/')));
        QString stored;
        ReadStringNoCreate(kCU, kKey, QStringLiteral("AppDataFolder"), stored);
        QCOMPARE(stored, options.AppDataFolder);
    }

    void storedValuesAreCorrected_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("loaded");
        QTest::newRow("level 12 reads as 0") << "CompressionLevel" << 12 << 0;
        QTest::newRow("level 10 reads as 0") << "CompressionLevel" << 10 << 0;
        QTest::newRow("level 9 kept") << "CompressionLevel" << 9 << 9;
        QTest::newRow("level 0 kept") << "CompressionLevel" << 0 << 0;
        QTest::newRow("interval 0 reads as 90") << "SearchInterval" << 0 << 90;
        QTest::newRow("interval 14 kept") << "SearchInterval" << 14 << 14;
        QTest::newRow("method 7 reads as AES 256") << "EncryptionMethod" << 7 << 3;
        QTest::newRow("method 0 kept") << "EncryptionMethod" << 0 << 0;
        QTest::newRow("count above a byte kept") << "DeleteCount" << 300 << 300;
    }
    void storedValuesAreCorrected()
    {
        QFETCH(QString, name);
        QFETCH(int, stored);
        QFETCH(int, loaded);
        QVERIFY(WriteInteger(kCU, kKey, name, stored));
        TTBOptionsManager options(m_app.get());
        int actual = -1;
        if (name == QLatin1String("CompressionLevel"))
            actual = options.Options.CompressionLevel;
        else if (name == QLatin1String("SearchInterval"))
            actual = options.SearchInterval;
        else if (name == QLatin1String("EncryptionMethod"))
            actual = options.EncryptionMethod;
        else if (name == QLatin1String("DeleteCount"))
            actual = options.DeleteCount;
        QCOMPARE(actual, loaded);
    }

    void foldersGetTrailingSlash()
    {
        WriteString(kCU, kKey, QStringLiteral("TempFolder"), QStringLiteral("/var/tmp/kv"));
        WriteString(kCU, kKey, QStringLiteral("RecentBackupFolder"), QString());
        TTBOptionsManager options(m_app.get());
        QCOMPARE(options.Options.TempFolder, QStringLiteral("/var/tmp/kv/"));
        QCOMPARE(options.Options.RecentBackupFolder, QString());
        QCOMPARE(m_app->GetTempFolder(), QString()); // the manager has no options of its own yet
    }

    void messageFlagsHideAndReenable()
    {
        WriteBool(kCU, kKey, QStringLiteral("ShowAppActiveMsg"), true);
        WriteInteger(kCU, kMessages, QStringLiteral("10256"), 0);
        WriteInteger(kCU, kMessages, QStringLiteral("10260"), 0);
        WriteInteger(kCU, kMessages, QStringLiteral("4711"), 0);
        {
            TTBOptionsManager options(m_app.get());
            QVERIFY(!options.ShowAppActiveMsg);
            QVERIFY(!options.ShowConfirmCancelMsg);
            QVERIFY(options.ShowOverrideBackupMsg);
            // The user checks both boxes in the dialog and confirms.
            options.ShowAppActiveMsg = true;
            options.ShowConfirmCancelMsg = true;
            options.SaveOptions();
            QVERIFY(!ValueExists(kCU, kMessages, QStringLiteral("10256")));
            QVERIFY(!ValueExists(kCU, kMessages, QStringLiteral("10260")));
            // Flags of other messages are left alone.
            QVERIFY(ValueExists(kCU, kMessages, QStringLiteral("4711")));
        }
        TTBOptionsManager again(m_app.get());
        QVERIFY(again.ShowAppActiveMsg);
        QVERIFY(again.ShowConfirmCancelMsg);
    }

    void uncheckedBoxKeepsMessageFlag()
    {
        WriteInteger(kCU, kMessages, QStringLiteral("10256"), 0);
        TTBOptionsManager options(m_app.get());
        options.SaveOptions();
        QCOMPARE(ReadInteger(kCU, kMessages, QStringLiteral("10256"), false, -1), 0);
        QCOMPARE(ReadInteger(kCU, kKey, QStringLiteral("ShowAppActiveMsg"), false, -1), 0);
    }

    void restoreMessagesSurvivesCancel()
    {
        WriteInteger(kCU, kMessages, QStringLiteral("10256"), 0);
        WriteInteger(kCU, kMessages, QStringLiteral("10286"), 0);
        for (const char* name : {"ShowOverrideBackupMsg", "ShowOverrideExistingMsg",
                                 "ShowConfirmCancelMsg", "ShowParamfileInfoPage"})
            WriteBool(kCU, kKey, QString::fromLatin1(name), false);
        WriteInteger(kCU, kKey, QStringLiteral("CompressionLevel"), 5);

        FakeOptionsForm form;
        m_app->SetOptionsForm(&form);
        TTBOptionsManager options(m_app.get());
        bool sawTrueFieldsInDialog = false;
        form.OnExecute = [&] {
            const int before = form.ToFormCount;
            options.RestoreMessagesClick();
            sawTrueFieldsInDialog = form.ToFormCount > before && options.ShowAppActiveMsg &&
                                    options.ShowParamfileInfoPage;
            return false; // Cancel
        };
        form.OnFormToOptions = [](TBackupOptionsManager& m) { m.Options.CompressionLevel = 9; };
        options.ShowOptions();

        QVERIFY(sawTrueFieldsInDialog);
        QVERIFY(!KeyExists(kCU, kMessages));
        for (const char* name : {"ShowAppActiveMsg", "ShowOverrideBackupMsg",
                                 "ShowOverrideExistingMsg", "ShowConfirmCancelMsg",
                                 "ShowParamfileInfoPage"})
            QCOMPARE(ReadInteger(kCU, kKey, QString::fromLatin1(name), false, -1), 1);
        // Cancel stored nothing of the dialog itself.
        QCOMPARE(ReadInteger(kCU, kKey, QStringLiteral("CompressionLevel"), false, -1), 5);
        m_app->SetOptionsForm(nullptr);
    }

    void confirmedDialogStoresForm()
    {
        FakeOptionsForm form;
        m_app->SetOptionsForm(&form);
        TTBOptionsManager options(m_app.get());
        form.OnExecute = [&form] {
            // The user adds two search folders.
            form.Paths = {QStringLiteral("/media/usb/TB/"), QStringLiteral("/opt/tbp/")};
            return true;
        };
        form.OnFormToOptions = [](TBackupOptionsManager& m) {
            m.Options.CompressionLevel = 7;
            m.ProxyPort = 3128;
        };
        options.ShowOptions();
        QCOMPARE(ReadInteger(kCU, kKey, QStringLiteral("CompressionLevel"), false, -1), 7);
        QCOMPARE(ReadInteger(kCU, kKey, QStringLiteral("ProxyPort"), false, -1), 3128);
        QString stored;
        ReadStringNoCreate(kCU, kKey, QStringLiteral("TBPortableSearchPath"), stored);
        QCOMPARE(stored, QStringLiteral("/media/usb/TB/|/opt/tbp/"));
        m_app->SetOptionsForm(nullptr);
    }

    void portableOptionsOpenOnTheirTab()
    {
        FakeOptionsForm form;
        m_app->SetOptionsForm(&form);
        TTBOptionsManager options(m_app.get());
        QString tabDuringDialog;
        form.OnExecute = [&] {
            tabDuringDialog = form.InitialTabs.value(form.InitialTabs.size() - 1);
            return false;
        };
        options.ShowPortableOptions();
        QCOMPARE(tabDuringDialog, QStringLiteral("TBPortableTab"));
        QCOMPARE(form.InitialTabs.last(), QString());
        m_app->SetOptionsForm(nullptr);
    }

    void savedAtDestruction()
    {
        {
            TTBOptionsManager options(m_app.get());
            options.Options.RecentBackupFolder = QStringLiteral("/data/backups/");
            options.PortableSearchPaths = {QStringLiteral("/a/"), QStringLiteral("/b c/")};
            options.ProxyPassword = QStringLiteral("s3cret");
        }
        TTBOptionsManager again(m_app.get());
        QCOMPARE(again.Options.RecentBackupFolder, QStringLiteral("/data/backups/"));
        QCOMPARE(again.PortableSearchPaths,
                 QStringList({QStringLiteral("/a/"), QStringLiteral("/b c/")}));
        QCOMPARE(again.ProxyPassword, QStringLiteral("s3cret"));
        QCOMPARE(again.Snapshot().PortableSearchPaths, again.PortableSearchPaths);
        // The proxy password lives in the store: only its owner may read it.
        const auto perms = QFile::permissions(m_env->RegistryFile());
        QVERIFY(perms & QFileDevice::ReadOwner);
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                           QFileDevice::WriteGroup | QFileDevice::WriteOther)));
    }

    void registerButtonsFollowRegistration()
    {
        FakeOptionsForm form;
        m_app->SetOptionsForm(&form);
        TTBOptionsManager options(m_app.get());
        options.OptionsToForm();
        QVERIFY(form.ButtonEnabled[0]);
        QCOMPARE(form.ButtonCaption[0], QStringLiteral("Register backup file (*.kvb)"));
        QVERIFY(form.ButtonEnabled[1]);

        options.RegisterFileTypeClick(TFileKind::Backup);
        options.RegisterFileTypeClick(TFileKind::Parameter);
        QVERIFY(m_messages->shownIds().isEmpty());
        QVERIFY(!form.ButtonEnabled[0]);
        QVERIFY(!form.ButtonEnabled[1]);

        FakeOptionsForm reopened;
        m_app->SetOptionsForm(&reopened);
        options.OptionsToForm();
        QVERIFY(!reopened.ButtonEnabled[0]);
        QVERIFY(!reopened.ButtonEnabled[1]);
        QCOMPARE(reopened.ButtonCaption[0], QStringLiteral("File extension(*.kvb) already registered"));
        QCOMPARE(reopened.ButtonCaption[1], QStringLiteral("File extension (*.kvp) already registered"));
        m_app->SetOptionsForm(nullptr);
    }

    void addOnTabWithoutAddOn()
    {
        TTBOptionsManager options(m_app.get());
        QVERIFY(!options.AddOnInstalled);
        QCOMPARE(options.AddOnVersion.ToString(), QStringLiteral("0.0.0.0"));
        const TAddOnView view = options.AddOnView();
        QCOMPARE(view.InstalledText, QStringLiteral("No"));
        QCOMPARE(view.VersionText, QStringLiteral("-"));
        QCOMPARE(view.ButtonCaption, QStringLiteral("Start"));
        QVERIFY(!view.ButtonEnabled);
        QVERIFY(!view.AutoRunEnabled);
        QVERIFY(view.AutoRunChecked);
    }

    void compressionHints_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("id");
        QTest::newRow("0") << 0 << 10682;
        QTest::newRow("1") << 1 << 10684;
        QTest::newRow("5") << 5 << 10686;
        QTest::newRow("8") << 8 << 10685;
        QTest::newRow("9") << 9 << 10683;
    }
    void compressionHints()
    {
        QFETCH(int, level);
        QFETCH(int, id);
        QCOMPARE(int(TBackupOptionsManager::CompressionHintId(level)), id);
    }

private:
    std::unique_ptr<ScratchEnvironment> m_env;
    std::unique_ptr<TKavorenAppManager> m_app;
    std::unique_ptr<ScriptedMessageService> m_messages;
};

QTEST_MAIN(TestOptionsManager)
#include "TestOptionsManager.moc"
