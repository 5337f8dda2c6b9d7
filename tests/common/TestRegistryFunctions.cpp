/*
 * Checks the typed registry helpers and the batch call against a file-backed store in a temporary
 * folder. Tests read back through the helpers and, where the stored form matters, also fetch the
 * raw value from the store. The helpers reach that store through one process-wide instance, which
 * init() replaces before each test and cleanup() removes, so values left by one test cannot reach
 * the next. Missing values and values of the wrong type are told apart, because a read may write
 * its default only for the first kind.
 */
#include "common/RegistryFunctions.h"
#include "platform/unix/FileRegistry.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>

namespace {
// The trailing backslash matters: a test appends "Messages\\" directly to this path to name a
// subkey.
const QString kKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\");
const QString kName = QStringLiteral("Value");
constexpr RootKey HKCU = RootKey::CurrentUser;
} // namespace

// A store that refuses to run changes as one unit, as one does whose file can be neither read
// nor set aside.
class TRefusingRegistry : public TFileRegistry
{
public:
    using TFileRegistry::TFileRegistry;
    // Returns false without calling the function it was given, so a caller that wants the changes
    // made has to run them itself.
    bool Update(const std::function<bool(IRegistry&)>&) override { return false; }
};

class TestRegistryFunctions : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Gives access to the raw value with its type and bytes, which the typed helpers hide behind
    // their defaults.
    IRegistry& Store() { return TheRegistry(); }

private slots:
    void init()
    {
        // The folder has to exist first because the store's path is taken from it. A new folder
        // per test also means that no registry file exists yet.
        m_dir = std::make_unique<QTemporaryDir>();
        InstallRegistry(
            std::make_unique<TFileRegistry>(m_dir->filePath(QStringLiteral("registry.reg"))));
    }
    void cleanup()
    {
        // The store is dropped before its folder, so it is gone by the time the file it works on
        // is deleted.
        InstallRegistry(nullptr);
        m_dir.reset();
    }

    void writeAndReadBack()
    {
        // The values differ from the defaults passed to the reads below (false, 0, 0.0 and empty
        // text), so a read that fell back to its default would be noticed.
        QVERIFY(WriteBool(HKCU, kKey, QStringLiteral("Bool"), true));
        QVERIFY(WriteInteger(HKCU, kKey, QStringLiteral("Int"), -5));
        QVERIFY(WriteFloat(HKCU, kKey, QStringLiteral("Float"), 2.75));
        QVERIFY(WriteString(HKCU, kKey, QStringLiteral("Text"), QStringLiteral("hello")));
        QCOMPARE(ReadBool(HKCU, kKey, QStringLiteral("Bool"), false, false), true);
        QCOMPARE(ReadInteger(HKCU, kKey, QStringLiteral("Int"), false, 0), -5);
        QCOMPARE(ReadFloat(HKCU, kKey, QStringLiteral("Float"), false, 0.0), 2.75);
        QString text;
        ReadString(HKCU, kKey, QStringLiteral("Text"), text, false, QString());
        QCOMPARE(text, QStringLiteral("hello"));
        // The stored types.
        QCOMPARE(Store().ReadValue(HKCU, kKey, QStringLiteral("Bool")),
                 std::optional(TRegValue::DWord(1)));
        // A negative number is kept as its 32-bit two's complement pattern: -5 becomes 0xFFFFFFFB,
        // and the read above turned it back into -5.
        QCOMPARE(Store().ReadValue(HKCU, kKey, QStringLiteral("Int")),
                 std::optional(TRegValue::DWord(0xFFFFFFFBu)));
        // There is no float type in the store, so a double is kept as its 8 raw bytes.
        QCOMPARE(Store().ReadValue(HKCU, kKey, QStringLiteral("Float"))->Type,
                 TRegDataType::Binary);
        QCOMPARE(Store().ReadValue(HKCU, kKey, QStringLiteral("Float"))->Data.size(), 8);
        // False has to be stored as an explicit 0. Removing the value instead would make later
        // reads return the caller's default.
        QVERIFY(WriteBool(HKCU, kKey, QStringLiteral("Bool"), false));
        QCOMPARE(Store().ReadValue(HKCU, kKey, QStringLiteral("Bool")),
                 std::optional(TRegValue::DWord(0)));
    }

    void missingValueWithCreateWritesDefault()
    {
        // With the create flag set, a read of a missing value both returns the default and stores
        // it, in the same type as the matching write function would.
        QCOMPARE(ReadBool(HKCU, kKey, QStringLiteral("B"), true, true), true);
        QCOMPARE(ReadInteger(HKCU, kKey, QStringLiteral("I"), true, 7), 7);
        QCOMPARE(ReadFloat(HKCU, kKey, QStringLiteral("F"), true, 0.5), 0.5);
        // Starting from other text shows that the output is replaced by the default and not left
        // alone.
        QString text = QStringLiteral("previous");
        ReadString(HKCU, kKey, QStringLiteral("S"), text, true, QStringLiteral("def"));
        QCOMPARE(text, QStringLiteral("def"));

        QCOMPARE(Store().ReadValue(HKCU, kKey, QStringLiteral("B")),
                 std::optional(TRegValue::DWord(1)));
        QCOMPARE(Store().ReadValue(HKCU, kKey, QStringLiteral("I")),
                 std::optional(TRegValue::DWord(7)));
        // A different default and no create flag: 0.5 can come only from the value stored by the
        // earlier read.
        QCOMPARE(ReadFloat(HKCU, kKey, QStringLiteral("F"), false, 9.0), 0.5);
        QCOMPARE(Store().ReadValue(HKCU, kKey, QStringLiteral("S")),
                 std::optional(TRegValue::String(QStringLiteral("def"))));
    }

    void missingValueWithoutCreateWritesNothing()
    {
        QCOMPARE(ReadBool(HKCU, kKey, kName, false, true), true);
        QCOMPARE(ReadInteger(HKCU, kKey, kName, false, 3), 3);
        QCOMPARE(ReadFloat(HKCU, kKey, kName, false, 1.5), 1.5);
        QString text;
        ReadString(HKCU, kKey, kName, text, false, QStringLiteral("d"));
        QCOMPARE(text, QStringLiteral("d"));
        // Even the key must not appear, and neither must the file, so merely reading settings
        // leaves the disk untouched.
        QVERIFY(!KeyExists(HKCU, kKey));
        QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("registry.reg"))));
    }

    void wrongTypeGivesDefaultAndKeepsValue()
    {
        // The text "12" is not converted to the number 12. A type mismatch gives the default, and
        // although the create flag is set the existing value must survive, since overwriting it
        // would lose data.
        QVERIFY(WriteString(HKCU, kKey, kName, QStringLiteral("12")));
        QCOMPARE(ReadInteger(HKCU, kKey, kName, true, 4), 4);
        QCOMPARE(ReadBool(HKCU, kKey, kName, true, true), true);
        QCOMPARE(ReadFloat(HKCU, kKey, kName, true, 0.25), 0.25);
        QCOMPARE(Store().ReadValue(HKCU, kKey, kName),
                 std::optional(TRegValue::String(QStringLiteral("12"))));

        // The same rule in the other direction: the number 12 is not turned into text.
        QVERIFY(WriteInteger(HKCU, kKey, kName, 12));
        QString text;
        ReadString(HKCU, kKey, kName, text, true, QStringLiteral("d"));
        QCOMPARE(text, QStringLiteral("d"));
        QCOMPARE(Store().ReadValue(HKCU, kKey, kName), std::optional(TRegValue::DWord(12)));

        // A binary value of another size is not a float.
        QVERIFY(Store().WriteValue(HKCU, kKey, kName, TRegValue::Binary("1234")));
        // Four bytes are stored where a double needs eight, so the size is checked as well as the
        // type.
        QCOMPARE(ReadFloat(HKCU, kKey, kName, true, 0.25), 0.25);
    }

    void readStringTypes_data()
    {
        // String rows fill the text column and binary rows the data column. The type travels as an
        // int and is cast back in the test.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("expected");
        QTest::newRow("REG_SZ") << int(TRegDataType::String) << "abc" << QByteArray() << "abc";
        QTest::newRow("REG_EXPAND_SZ not expanded")
            << int(TRegDataType::ExpandString) << "%HOME%\\x" << QByteArray() << "%HOME%\\x";
        // The length 6 is passed because the literal holds zero bytes, at which a plain C string
        // would end. The low byte comes first: 41 00, 62 00, E4 00 gives "Abä".
        QTest::newRow("binary as UTF-16") << int(TRegDataType::Binary) << ""
                                          << QByteArray("A\0b\0\xe4\0", 6) << "Abä";
        // The four units are A, 0, B, 0. A zero unit is left out but does not end the text, so B
        // is still read.
        QTest::newRow("binary zeros skipped") << int(TRegDataType::Binary) << ""
                                              << QByteArray("A\0\0\0B\0\0\0", 8) << "AB";
        // Three bytes make one whole unit and half of another, and the half is dropped.
        QTest::newRow("binary odd byte ignored")
            << int(TRegDataType::Binary) << "" << QByteArray("A\0B", 3) << "A";
        QByteArray longText;
        // Builds 3000 units, or 6000 bytes, well past the limit, so that the cut shows in the
        // result.
        for (int i = 0; i < 3000; ++i)
            longText += QByteArray("x\0", 2);
        QTest::newRow("binary cut at 2049 characters")
            << int(TRegDataType::Binary) << "" << longText << QString(2049, QLatin1Char('x'));
    }
    void readStringTypes()
    {
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(QByteArray, data);
        QFETCH(QString, expected);
        const TRegValue value{TRegDataType(type), text, 0, data};
        QVERIFY(Store().WriteValue(HKCU, kKey, kName, value));
        QString result;
        // The create flag is set on purpose: the comparison with the stored value afterwards shows
        // that reading does not rewrite it in another type.
        ReadString(HKCU, kKey, kName, result, true, QStringLiteral("default"));
        QCOMPARE(result, expected);
        QCOMPARE(Store().ReadValue(HKCU, kKey, kName), std::optional(value));
    }

    void readStringNoCreate()
    {
        // There is no default here, so on failure the caller's text must stay as it was. The same
        // variable runs through all three failing cases.
        QString text = QStringLiteral("unchanged");
        ReadStringNoCreate(HKCU, kKey, kName, text);
        QCOMPARE(text, QStringLiteral("unchanged")); // key missing
        QVERIFY(!KeyExists(HKCU, kKey));
        QVERIFY(WriteInteger(HKCU, kKey, kName, 1));
        ReadStringNoCreate(HKCU, kKey, kName, text);
        QCOMPARE(text, QStringLiteral("unchanged")); // wrong type
        ReadStringNoCreate(HKCU, kKey, QStringLiteral("other"), text);
        QCOMPARE(text, QStringLiteral("unchanged")); // value missing
        QVERIFY(!ValueExists(HKCU, kKey, QStringLiteral("other")));
        // The expandable type is accepted too, and its text comes back with %TEMP% unexpanded.
        QVERIFY(Store().WriteValue(HKCU, kKey, kName, TRegValue::ExpandString("%TEMP%")));
        ReadStringNoCreate(HKCU, kKey, kName, text);
        QCOMPARE(text, QStringLiteral("%TEMP%"));
    }

    void defaultValueHasEmptyName()
    {
        // An empty name addresses the key's default value, which can be written, found and deleted
        // like a named one.
        QVERIFY(WriteString(HKCU, kKey, QString(), QStringLiteral("default")));
        QVERIFY(ValueExists(HKCU, kKey, QString()));
        QString text;
        ReadString(HKCU, kKey, QString(), text, false, QString());
        QCOMPARE(text, QStringLiteral("default"));
        QVERIFY(DeleteValue(HKCU, kKey, QString()));
        QVERIFY(!ValueExists(HKCU, kKey, QString()));
    }

    void keyPathsAreAbsoluteOrRelative()
    {
        // Written without outer backslashes and then found with them and in other letter case: all
        // these spellings must lead to the same key. The root still counts, so the other root does
        // not have it.
        QVERIFY(WriteInteger(HKCU, QStringLiteral("Software\\A"), kName, 1));
        QVERIFY(KeyExists(HKCU, QStringLiteral("\\Software\\A\\")));
        QVERIFY(KeyExists(HKCU, QStringLiteral("\\SOFTWARE\\a")));
        QVERIFY(ValueExists(HKCU, QStringLiteral("\\software\\A"), kName.toUpper()));
        QVERIFY(!KeyExists(RootKey::LocalMachine, QStringLiteral("Software\\A")));
    }

    void deleteSemantics()
    {
        // The two deletions differ: a key that is already absent counts as deleted, while an
        // absent value is reported as a failure.
        QVERIFY(DeleteKey(HKCU, QStringLiteral("\\Never\\Existed")));
        QVERIFY(!DeleteValue(HKCU, QStringLiteral("\\Never\\Existed"), kName));
        // Writing to the subkey also creates the keys above it, so kKey exists below without
        // having a value of its own.
        QVERIFY(WriteInteger(HKCU, kKey + QStringLiteral("Messages\\"), kName, 1));
        QVERIFY(!DeleteValue(HKCU, kKey, kName)); // key there, value not
        // Deleting a key takes its subkeys along but leaves the parent in place.
        QVERIFY(DeleteKey(HKCU, kKey));
        QVERIFY(!KeyExists(HKCU, kKey + QStringLiteral("Messages")));
        QVERIFY(KeyExists(HKCU, QStringLiteral("\\Software\\Dunmarel Software")));
    }

    void batchKeepsItsWritesAndSeesThemInside()
    {
        const QString path = m_dir->filePath(QStringLiteral("registry.reg"));
        int runs = 0;
        BatchRegistryChanges([&] {
            ++runs;
            WriteInteger(HKCU, kKey, QStringLiteral("A"), 1);
            QCOMPARE(ReadInteger(HKCU, kKey, QStringLiteral("A"), false, 0), 1);
            // A read that creates its default is also a write, so it has to be kept with the rest
            // of the batch.
            QCOMPARE(ReadInteger(HKCU, kKey, QStringLiteral("B"), true, 2), 2);
        });
        QCOMPARE(runs, 1);
        // A second store object on the same file shows that the batch reached the disk and not
        // just the memory of the installed store.
        TFileRegistry fresh(path);
        QCOMPARE(fresh.ReadValue(HKCU, kKey, QStringLiteral("A")),
                 std::optional(TRegValue::DWord(1)));
        QCOMPARE(fresh.ReadValue(HKCU, kKey, QStringLiteral("B")),
                 std::optional(TRegValue::DWord(2)));
    }

    void batchRunsAlsoWhenTheStoreRefusesUnits()
    {
        // Takes the place of the store made by init(), with the same cleanup() removing it.
        InstallRegistry(
            std::make_unique<TRefusingRegistry>(m_dir->filePath(QStringLiteral("other.reg"))));
        int runs = 0;
        int read = 0;
        // This store's Update() runs nothing, so a count of 1 means that the batch call ran the
        // function itself after the refusal. A count of 2 would mean changes applied twice.
        BatchRegistryChanges([&] {
            ++runs;
            read = ReadInteger(HKCU, kKey, QStringLiteral("A"), true, 7);
        });
        QCOMPARE(runs, 1);
        QCOMPARE(read, 7);
    }

    void registryKeysList()
    {
        TRegistryKeys keys;
        keys.AddKey(HKCU, QStringLiteral("A"));
        keys.Add({RootKey::LocalMachine, QStringLiteral("B")});
        QCOMPARE(keys.Count(), 2);
        QCOMPARE(keys.Get(1).Root, RootKey::LocalMachine);
        QCOMPARE(keys.Get(1).Key, QStringLiteral("B"));
        // Two entries have the indexes 0 and 1, so 2 is the first one past the end. A negative
        // index must raise as well and not wrap round.
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, keys.Get(2));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, keys.Get(-1));
    }
};

QTEST_GUILESS_MAIN(TestRegistryFunctions)
#include "TestRegistryFunctions.moc"
