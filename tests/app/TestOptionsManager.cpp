/*
 * Checks how options travel between the settings store, the options manager, the read-only
 * snapshot and the options dialog. Constructing a manager loads the options, corrects bad values
 * and writes missing ones; saving happens on request, after a confirmed dialog and at destruction.
 * Tests therefore seed the store before they construct a manager, and often construct a second one
 * to see what was really kept. The option table drives the generic round-trip tests, while a fake
 * form stands in for the user. Each test runs in its own scratch environment, so no state carries
 * over.
 */
#include "app/AppManager.h"
#include "app/OptionsManager.h"
#include "common/MessageService.h"
#include "common/OptionsStore.h"
#include "common/RegistryFunctions.h"
#include "platform/Registry.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QFile>
#include <QTest>
#include <type_traits>

namespace {

const QString kKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\");
// Built from kKey, so it has to stay below it: objects in one source file are initialised in the
// order they are defined.
const QString kMessages = kKey + QStringLiteral("Messages\\");
constexpr RootKey kCU = RootKey::CurrentUser;

// Every value a first start writes, with its default (bool, int or QString), as existing settings
// files hold them.
QList<QPair<QString, QVariant>> StoredDefaults()
{
    // The order is part of the expectation, and the names must match the stored ones letter for
    // letter. An invalid QVariant marks a value that differs per environment: its name is still
    // expected in the store, but its content is not compared here. A QString() is a valid
    // QVariant, so those rows are compared.
    return {
        {"OpenInViewer", true},
        {"AppDataFolder", QVariant()}, // depends on the environment
        {"DefaultBackupFolder", QVariant()},
        {"RecentBackupFolder", QString()},
        {"UseRecentBackupFolder", true},
        {"DefaultRestoreFolder", QVariant()},
        {"RecentRestoreFolder", QString()},
        {"UseRecentRestoreFolder", true},
        {"TempFolder", QVariant()},
        {"CompressionLevel", 1},
        {"DoEnctyption", false},
        {"DoCRCCheck", true},
        {"DoCompleteCheck", true},
        {"AllwaysDoManualBackup", false},
        {"DoSilentBackup", true},
        {"DoDeleteCount", true},
        {"DoDeleteAge", true},
        {"DeleteCount", 10},
        {"DeleteAge", 30},
        {"ShowAppActiveMsg", true},
        {"ShowOverrideBackupMsg", true},
        {"ShowOverrideExistingMsg", true},
        {"ShowConfirmCancelMsg", true},
        {"ShowParamfileInfoPage", true},
        {"DoAutoRun", true},
        {"CloseOnlyWhenInactive", true},
        {"DoUpdateSearch", true},
        {"SearchInterval", 90},
        {"UseProxySettings", false},
        {"ProxyUsername", QString()},
        {"ProxyPassword", QString()},
        {"ProxyPort", 0},
        {"ProxyName", QString()},
        {"EncryptionMethod", 3},
        {"TBPortableSearchPath", QString()},
    };
}

// The result refers to the table's own row, so callers can keep it for the length of a test. An
// unknown name ends the whole run, since it means the test data and the table disagree.
const TOptionEntry& Entry(const QString& name)
{
    for (const TOptionEntry& entry : OptionTable())
        if (name == QLatin1String(entry.Name))
            return entry;
    qFatal("no option %s", qPrintable(name));
}

// The row's field as a QVariant: bool, int, QString or QStringList.
QVariant FieldValue(const TOptionEntry& entry, TOptionsSnapshot& options)
{
    // The row's Field accessor returns a variant of typed field pointers, and the visitor picks
    // the branch for the actual type. A manager can be passed as well as a plain snapshot, which
    // lets one helper compare both.
    return std::visit(
        [](auto* field) -> QVariant {
            using T = std::remove_pointer_t<decltype(field)>;
            // These three types keep their own QVariant type; the remaining ones, such as
            // enumerations and narrower integers, become int so that they compare with the int
            // columns of the test data.
            if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, QString> ||
                          std::is_same_v<T, QStringList>)
                return QVariant::fromValue(*field);
            else
                return int(*field);
        },
        entry.Field(options));
}

// Puts a value into the row's field that differs from the one there and that a load keeps.
void SetOtherValue(const TOptionEntry& entry, TOptionsSnapshot& options)
{
    // The value must differ from the loaded one, or a round trip would also pass when nothing was
    // saved. It must also be one that loading leaves unchanged, or the comparison after the reload
    // would fail.
    std::visit(
        [&](auto* field) {
            using T = std::remove_pointer_t<decltype(field)>;
            if constexpr (std::is_same_v<T, bool>)
                *field = !*field;
            else if constexpr (std::is_same_v<T, QString>)
                *field = QStringLiteral("/kept/") + QLatin1String(entry.Name) + QLatin1Char('/');
            else if constexpr (std::is_same_v<T, QStringList>)
                *field = {QStringLiteral("/media/usb/TB/"), QStringLiteral("/opt/tb portable/")};
            else
                *field = T(int(*field) == entry.Range.High ? entry.Range.Low : entry.Range.High);
        },
        entry.Field(options));
}

// A dialog that never appears: Execute runs what the test wants the user to do.
class FakeOptionsForm : public IOptionsForm
{
public:
    bool Execute() override
    {
        // Without a script the dialog acts as if the user had cancelled.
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
        // The kind is used directly as an index, so Backup must be 0 and Parameter 1 to fit the
        // two-element arrays and the checks on them.
        ButtonEnabled[int(kind)] = enabled;
        ButtonCaption[int(kind)] = caption;
    }
    void ShowAddOnState(const TAddOnView& view) override { AddOn = view; }
    void SetPortablePaths(const QStringList& paths) override { Paths = paths; }
    void AddPortablePath(const QString& path) override { Paths.append(path); }
    // Paths plays the part of the dialog's list: what the manager puts in, or a test changes while
    // the dialog is open, is what the manager reads back.
    QStringList PortablePaths() const override { return Paths; }
    void SetPortablePathStates(const QList<bool>& valid) override { States = valid; }

    std::function<bool()> OnExecute;
    std::function<void(TBackupOptionsManager&)> OnFormToOptions;
    // Counts refills of the form, so a test can tell that an action refreshed the dialog while it
    // was open.
    int ToFormCount = 0;
    bool ButtonEnabled[2] = {false, false};
    QString ButtonCaption[2];
    TAddOnView AddOn;
    QStringList Paths;
    QList<bool> States;
    // Keeps the whole sequence and not just the latest tab, because the tab is set once before the
    // dialog and again after it.
    QStringList InitialTabs;
};

} // namespace

class TestOptionsManager : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The environment comes first: the application manager and each options manager must see
        // the scratch settings and not those of the real user.
        m_env = std::make_unique<ScratchEnvironment>();
        InstallRegistry(nullptr);
        m_app = std::make_unique<TKavorenAppManager>(QStringList{QStringLiteral("/opt/kavoren/kavoren")});
        m_app->SetApplicationIdentity();
        m_messages = std::make_unique<ScriptedMessageService>();
    }
    void cleanup()
    {
        // Goes in reverse order of creation, so the application manager is gone before the
        // registry and the environment it works with. Options managers are locals of the tests and
        // have done their final save by now.
        m_messages.reset();
        m_app.reset();
        InstallRegistry(nullptr);
        m_env.reset();
    }

    void firstStartWritesEveryDefault_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("expected"); // bool, int or QString
        for (const auto& [name, value] : StoredDefaults())
            if (value.isValid())
                QTest::newRow(qPrintable(name)) << name << value;
    }
    void firstStartWritesEveryDefault()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, expected);
        // Guards the test itself: a value already present would make the check after the load
        // meaningless.
        QVERIFY(!ValueExists(kCU, kKey, name));
        TTBOptionsManager options(m_app.get());
        // Read straight from the store, without creating: the load must have written it.
        QVERIFY2(ValueExists(kCU, kKey, name), qPrintable(name));
        // Booleans are stored as integers 1 and 0. The fallback of -1 matches neither, so a
        // missing value cannot pass as false.
        if (expected.typeId() == QMetaType::Bool) {
            QCOMPARE(ReadInteger(kCU, kKey, name, false, -1), expected.toBool() ? 1 : 0);
        } else if (expected.typeId() == QMetaType::Int) {
            QCOMPARE(ReadInteger(kCU, kKey, name, false, -1), expected.toInt());
        } else {
            // The marker stays in place if nothing is read, which separates a missing value from
            // one stored as empty text.
            QString text = QStringLiteral("<missing>");
            ReadStringNoCreate(kCU, kKey, name, text);
            QCOMPARE(text, expected.toString());
        }
        // Looking up the hidden-message flags during a load must not create their key.
        QVERIFY(!KeyExists(kCU, kMessages));
    }

    void firstStartWritesNoOtherValue()
    {
        TTBOptionsManager options(m_app.get());
        // Takes the names of all rows, including those whose values depend on the environment, so
        // one extra or missing value fails the comparison.
        QStringList expected;
        for (const auto& stored : StoredDefaults())
            expected.append(stored.first);
        // In the order they are first written, so that a new file reads as before.
        QCOMPARE(TheRegistry().ValueNames(kCU, kKey), expected);
    }

    void missingValueWrittenExistingKept()
    {
        // Seeded before the manager exists, as the load happens in its constructor. DeleteAge is
        // left out on purpose, so the same load has to keep two values and add the default 30 for
        // another.
        QVERIFY(WriteInteger(kCU, kKey, QStringLiteral("CompressionLevel"), 5));
        QVERIFY(WriteString(kCU, kKey, QStringLiteral("ProxyName"), QStringLiteral("proxy.lan")));
        TTBOptionsManager options(m_app.get());
        QCOMPARE(int(options.Options.CompressionLevel), 5);
        QCOMPARE(options.ProxyName, QStringLiteral("proxy.lan"));
        QCOMPARE(ReadInteger(kCU, kKey, QStringLiteral("CompressionLevel"), false, -1), 5);
        QCOMPARE(ReadInteger(kCU, kKey, QStringLiteral("DeleteAge"), false, -1), 30);
        QString stored;
        ReadStringNoCreate(kCU, kKey, QStringLiteral("ProxyName"), stored);
        QCOMPARE(stored, QStringLiteral("proxy.lan"));
    }

    void everyOptionSurvivesSaveAndLoad_data()
    {
        QTest::addColumn<QString>("name");
        // Rows come from the table itself, so a new option is covered without touching this test.
        for (const TOptionEntry& entry : OptionTable())
            QTest::newRow(entry.Name) << QString::fromLatin1(entry.Name);
    }
    void everyOptionSurvivesSaveAndLoad()
    {
        QFETCH(QString, name);
        const TOptionEntry& entry = Entry(name);
        QVariant written;
        {
            TTBOptionsManager options(m_app.get());
            const QVariant loaded = FieldValue(entry, options);
            SetOtherValue(entry, options);
            written = FieldValue(entry, options);
            // Proves that the helper really changed the field; otherwise the rest would only show
            // that defaults load.
            QVERIFY(written != loaded);
            options.SaveOptions();
        }
        // Stored in the form existing settings files have.
        const std::optional<TRegValue> stored = TheRegistry().ReadValue(kCU, kKey, name);
        QVERIFY(stored);
        // The type decides the stored form: bool and int both become a DWORD, text stays a string,
        // and the default branch is the string list, joined by a bar as in /media/usb/TB/|/opt/tb
        // portable/.
        switch (written.typeId()) {
        case QMetaType::Bool:
            QCOMPARE(*stored, TRegValue::DWord(written.toBool() ? 1 : 0));
            break;
        case QMetaType::Int:
            QCOMPARE(*stored, TRegValue::DWord(uint32_t(written.toInt())));
            break;
        case QMetaType::QString:
            QCOMPARE(*stored, TRegValue::String(written.toString()));
            break;
        default:
            QCOMPARE(*stored, TRegValue::String(written.toStringList().join(QLatin1Char('|'))));
        }

        // The value has to come back by both routes, through a new manager and through the
        // snapshot loader that works without one.
        TTBOptionsManager again(m_app.get());
        QCOMPARE(FieldValue(entry, again), written);
        TOptionsSnapshot snapshot = LoadOptionsSnapshot(again.Location());
        QCOMPARE(FieldValue(entry, snapshot), written);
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
        // The folder is computed at run time, so the store is compared with the field and not with
        // a fixed text.
        ReadStringNoCreate(kCU, kKey, QStringLiteral("AppDataFolder"), stored);
        QCOMPARE(stored, options.AppDataFolder);
    }

    void storedValuesAreCorrected_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("loaded");
        // Out-of-range values are treated in two ways. Some options fall back to a fixed value: a
        // bad level becomes 0, although the default for a missing level is 1, and a bad method
        // becomes 3.
        QTest::newRow("level 12 reads as 0") << "CompressionLevel" << 12 << 0;
        QTest::newRow("level 10 reads as 0") << "CompressionLevel" << 10 << 0;
        QTest::newRow("level -1 reads as 0") << "CompressionLevel" << -1 << 0;
        QTest::newRow("level 9 kept") << "CompressionLevel" << 9 << 9;
        QTest::newRow("level 0 kept") << "CompressionLevel" << 0 << 0;
        QTest::newRow("interval 0 reads as 90") << "SearchInterval" << 0 << 90;
        QTest::newRow("interval 14 kept") << "SearchInterval" << 14 << 14;
        // Other values are limited to what 16 bits hold: 70000 gives 65535, where plain truncation
        // would give 4464. Likewise a port of 65536 must not wrap to 0.
        QTest::newRow("interval above a word") << "SearchInterval" << 70000 << 65535;
        QTest::newRow("method 7 reads as AES 256") << "EncryptionMethod" << 7 << 3;
        QTest::newRow("method -1 reads as AES 256") << "EncryptionMethod" << -1 << 3;
        QTest::newRow("method 0 kept") << "EncryptionMethod" << 0 << 0;
        // 300 has to survive whole; cut to 8 bits it would become 44.
        QTest::newRow("count above a byte kept") << "DeleteCount" << 300 << 300;
        QTest::newRow("count above a word") << "DeleteCount" << 70000 << 65535;
        // A negative count is raised to the lower end; read as unsigned it would turn into a huge
        // number and end up at 65535.
        QTest::newRow("count -1 reads as 0") << "DeleteCount" << -1 << 0;
        QTest::newRow("age above a word") << "DeleteAge" << 70000 << 65535;
        QTest::newRow("port above a word") << "ProxyPort" << 65536 << 65535;
        QTest::newRow("port kept") << "ProxyPort" << 3128 << 3128;
    }
    void storedValuesAreCorrected()
    {
        QFETCH(QString, name);
        QFETCH(int, stored);
        QFETCH(int, loaded);
        QVERIFY(WriteInteger(kCU, kKey, name, stored));
        TTBOptionsManager options(m_app.get());
        QCOMPARE(FieldValue(Entry(name), options).toInt(), loaded);
        // The command line's reading corrects the same way.
        TOptionsSnapshot snapshot = LoadOptionsSnapshot(options.Location());
        QCOMPARE(FieldValue(Entry(name), snapshot).toInt(), loaded);
    }

    void foldersGetTrailingSlash()
    {
        WriteString(kCU, kKey, QStringLiteral("TempFolder"), QStringLiteral("/var/tmp/kv"));
        WriteString(kCU, kKey, QStringLiteral("RecentBackupFolder"), QString());
        TTBOptionsManager options(m_app.get());
        QCOMPARE(options.Options.TempFolder, QStringLiteral("/var/tmp/kv/"));
        // Empty stays empty: adding a slash here would turn an unset folder into the root folder.
        QCOMPARE(options.Options.RecentBackupFolder, QString());
        QCOMPARE(m_app->GetTempFolder(), QString()); // the manager has no options of its own yet
    }

    void messageFlagsHideAndReenable()
    {
        // The option itself says show, but a 0 stored under the message's number wins, so the
        // field is expected to load as false. Here 10256 belongs to ShowAppActiveMsg and 10260 to
        // ShowConfirmCancelMsg.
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
            // Saving a true field has to delete the flag as well; left in place, it would hide the
            // message again at the next load.
            QVERIFY(!ValueExists(kCU, kMessages, QStringLiteral("10256")));
            QVERIFY(!ValueExists(kCU, kMessages, QStringLiteral("10260")));
            // Flags of other messages are left alone.
            QVERIFY(ValueExists(kCU, kMessages, QStringLiteral("4711")));
        }
        TTBOptionsManager again(m_app.get());
        QVERIFY(again.ShowAppActiveMsg);
        QVERIFY(again.ShowConfirmCancelMsg);
    }

    void snapshotReadsMessageFlags()
    {
        WriteInteger(kCU, kMessages, QStringLiteral("10256"), 0);
        // ShowConfirmCancelMsg depends on more than one message: 10259 alone turns it off here,
        // just as 10260 does in the test before.
        WriteInteger(kCU, kMessages, QStringLiteral("10259"), 0);
        const TOptionsSnapshot snapshot = LoadOptionsSnapshot(TSettingsLocation::Kavoren());
        QVERIFY(!snapshot.ShowAppActiveMsg);
        QVERIFY(!snapshot.ShowConfirmCancelMsg);
        QVERIFY(snapshot.ShowOverrideBackupMsg);
    }

    void uncheckedBoxKeepsMessageFlag()
    {
        WriteInteger(kCU, kMessages, QStringLiteral("10256"), 0);
        TTBOptionsManager options(m_app.get());
        // The field was loaded as false because of the flag. Saving it unchanged keeps the flag
        // and also writes the hidden state to the option, replacing the default of 1.
        options.SaveOptions();
        QCOMPARE(ReadInteger(kCU, kMessages, QStringLiteral("10256"), false, -1), 0);
        QCOMPARE(ReadInteger(kCU, kKey, QStringLiteral("ShowAppActiveMsg"), false, -1), 0);
    }

    void restoreMessagesSurvivesCancel()
    {
        WriteInteger(kCU, kMessages, QStringLiteral("10256"), 0);
        WriteInteger(kCU, kMessages, QStringLiteral("10286"), 0);
        // These options are switched off by their own values and not by a flag, so restoring has
        // to reset both places.
        for (const char* name : {"ShowOverrideBackupMsg", "ShowOverrideExistingMsg",
                                 "ShowConfirmCancelMsg", "ShowParamfileInfoPage"})
            WriteBool(kCU, kKey, QString::fromLatin1(name), false);
        WriteInteger(kCU, kKey, QStringLiteral("CompressionLevel"), 5);

        FakeOptionsForm form;
        // The application manager keeps a pointer to this local form and outlives the test, so the
        // pointer is taken back at the end.
        m_app->SetOptionsForm(&form);
        TTBOptionsManager options(m_app.get());
        bool sawTrueFieldsInDialog = false;
        form.OnExecute = [&] {
            // Runs while the dialog counts as open. The click must refill the form, seen as a
            // higher count, with the fields already true, so that the user sees the boxes checked
            // before leaving.
            const int before = form.ToFormCount;
            options.RestoreMessagesClick();
            sawTrueFieldsInDialog = form.ToFormCount > before && options.ShowAppActiveMsg &&
                                    options.ShowParamfileInfoPage;
            return false; // Cancel
        };
        // 9 is a tell-tale: the store holds 5, so a 9 there afterwards would mean the form was
        // read in spite of Cancel.
        form.OnFormToOptions = [](TBackupOptionsManager& m) { m.Options.CompressionLevel = 9; };
        options.ShowOptions();

        QVERIFY(sawTrueFieldsInDialog);
        QVERIFY(!KeyExists(kCU, kMessages));
        // Restoring takes effect at once and is not undone by Cancel, so each option must already
        // be stored as 1.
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
        // The manager is still alive here, so these values come from confirming the dialog and not
        // from the save at destruction.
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
            // The value() call yields an empty string on an empty list, so a tab that was never
            // set fails the comparison instead of stopping the run.
            tabDuringDialog = form.InitialTabs.value(form.InitialTabs.size() - 1);
            return false;
        };
        options.ShowPortableOptions();
        QCOMPARE(tabDuringDialog, QStringLiteral("TBPortableTab"));
        // The tab is cleared after the dialog, so that the next ordinary opening does not land on
        // the portable page.
        QCOMPARE(form.InitialTabs.last(), QString());
        m_app->SetOptionsForm(nullptr);
    }

    void savedAtDestruction()
    {
        {
            // SaveOptions is not called in this block; leaving it is what stores the three
            // changes.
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
        // The snapshot taken from a manager has to carry the path list too.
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

        // Each click registers one type and disables its button on the open form at once; on
        // success no message may appear.
        options.RegisterFileTypeClick(TFileKind::Backup);
        options.RegisterFileTypeClick(TFileKind::Parameter);
        QVERIFY(m_messages->shownIds().isEmpty());
        QVERIFY(!form.ButtonEnabled[0]);
        QVERIFY(!form.ButtonEnabled[1]);

        // A new form starts with both buttons disabled, so the disabled state alone proves little.
        // The captions show that the manager found the registrations and filled this form.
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
        // The view shows a dash, although the version behind it reads as four zeros.
        QCOMPARE(view.VersionText, QStringLiteral("-"));
        QCOMPARE(view.ButtonCaption, QStringLiteral("Start"));
        QVERIFY(!view.ButtonEnabled);
        QVERIFY(!view.AutoRunEnabled);
        // The box is disabled but keeps its check mark, so the setting is not lost while the
        // add-on is absent.
        QVERIFY(view.AutoRunChecked);
    }

    void compressionHints_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("id");
        // The ids do not rise with the level: 9 has 10683 and 1 has 10684, so an id cannot be
        // computed by adding the level to a base.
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
    // Declared in order of creation, so implicit destruction would run in the same order as
    // cleanup.
    std::unique_ptr<ScratchEnvironment> m_env;
    std::unique_ptr<TKavorenAppManager> m_app;
    std::unique_ptr<ScriptedMessageService> m_messages;
};

QTEST_MAIN(TestOptionsManager)
#include "TestOptionsManager.moc"
