// Reading the settings for the command line: the store stays exactly as it was.

#include "common/OptionsStore.h"
#include "common/RegistryFunctions.h"
#include "platform/Registry.h"
#include "util/FileStamp.h"
#include "util/ScratchEnvironment.h"

#include <QFile>
#include <QtTest>

namespace {

const QString kKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\");
// Built from kKey, so the message flags move along if the settings key changes.
const QString kMessages = kKey + QStringLiteral("Messages\\");
constexpr RootKey kCU = RootKey::CurrentUser;

// Whether the row's field holds the same value in both snapshots.
bool SameValue(const TOptionEntry& entry, TOptionsSnapshot& a, TOptionsSnapshot& b)
{
    // Field gives a variant holding a pointer into the snapshot. Both come from the same entry, so
    // they hold the same pointer type, and std::get would throw if they did not. The values are
    // compared, not the addresses.
    const TOptionField other = entry.Field(b);
    return std::visit([&](auto* field) { return *field == *std::get<decltype(field)>(other); },
                      entry.Field(a));
}

} // namespace

class TestOptionsStore : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The environment has to exist before the registry is dropped, since the next access looks
        // up the store's location.
        m_env = std::make_unique<ScratchEnvironment>();
        InstallRegistry(nullptr);
    }
    void cleanup()
    {
        // Dropped before the environment that holds its file.
        InstallRegistry(nullptr);
        m_env.reset();
    }

    void readingWritesNothing()
    {
        // A store that a window left with some values missing, one out of range, a folder
        // without its trailing "/" and a message the user turned off in the message itself.
        QVERIFY(WriteInteger(kCU, kKey, QStringLiteral("CompressionLevel"), 5));
        QVERIFY(WriteInteger(kCU, kKey, QStringLiteral("SearchInterval"), 0));
        QVERIFY(
            WriteString(kCU, kKey, QStringLiteral("TempFolder"), QStringLiteral("/var/tmp/kv")));
        QVERIFY(WriteString(kCU, kKey, QStringLiteral("TBPortableSearchPath"),
                            QStringLiteral("/media/usb/TB/|/opt/tbp/")));
        QVERIFY(WriteInteger(kCU, kMessages, QStringLiteral("10259"), 0));
        // Done after the last write and before the stamp, so the comparison covers nothing but the
        // loading.
        QVERIFY(AgeFile(m_env->RegistryFile()));
        const FileStamp before = FileStamp::Of(m_env->RegistryFile());
        // Without this, a store that was never written could give two equal stamps of a missing
        // file.
        QVERIFY(before.Exists);

        const TOptionsSnapshot options = LoadOptionsSnapshot();

        const FileStamp after = FileStamp::Of(m_env->RegistryFile());
        QVERIFY2(after == before, qPrintable(Describe(before) + " / " + Describe(after)));
        QCOMPARE(int(options.Options.CompressionLevel), 5);
        // The stored 0 is out of range and is replaced by the default of 90, in the snapshot
        // alone.
        QCOMPARE(int(options.SearchInterval), 90);
        QCOMPARE(options.Options.TempFolder, QStringLiteral("/var/tmp/kv/"));
        // The stored text is split at "|", here into two folders.
        QCOMPARE(options.PortableSearchPaths,
                 QStringList({QStringLiteral("/media/usb/TB/"), QStringLiteral("/opt/tbp/")}));
        // The 0 stored for message 10259 turns this option off. The next one has no stored flag
        // and stays on.
        QVERIFY(!options.ShowConfirmCancelMsg);
        QVERIFY(options.ShowAppActiveMsg);
        // Missing values give their defaults without being written.
        QCOMPARE(int(options.DeleteAge), 30);
        QVERIFY(options.Options.DoCRCCheck);
        QVERIFY(!ValueExists(kCU, kKey, QStringLiteral("DeleteAge")));
        QVERIFY(!options.AddOnInstalled);
    }

    void readingWithoutStoreCreatesNone()
    {
        QVERIFY(!QFile::exists(m_env->RegistryFile()));
        // Not const, because Field hands out pointers that can be written through.
        TOptionsSnapshot options = LoadOptionsSnapshot();
        TOptionsSnapshot defaults = DefaultOptions(TSettingsLocation::Kavoren());
        QVERIFY(!QFile::exists(m_env->RegistryFile()));
        // Opening a key for reading must not create it either.
        QVERIFY(!KeyExists(kCU, kKey));
        QVERIFY(options.AppDataFolder.endsWith(QStringLiteral("/Dunmarel/Kavoren/")));
        QVERIFY(options.Options.DefaultBackupFolder.startsWith(m_env->Home()));
        QVERIFY(options.Options.DefaultBackupFolder.endsWith(QStringLiteral("/Backups/")));
        QVERIFY(options.Options.TempFolder.endsWith(QLatin1Char('/')));
        // Going through the table means that an option added there is covered without a change
        // here.
        for (const TOptionEntry& entry : OptionTable())
            QVERIFY2(SameValue(entry, options, defaults), entry.Name);
    }

private:
    std::unique_ptr<ScratchEnvironment> m_env;
};

QTEST_GUILESS_MAIN(TestOptionsStore)
#include "TestOptionsStore.moc"
