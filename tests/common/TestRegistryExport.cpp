/*
 * Checks that registry keys survive a trip through a .reg file: a source store is filled and
 * exported, a second store imports the file, and text dumps of both are compared. Each case works
 * in its own temporary folder, and installing another TFileRegistry switches the store that the
 * free functions and TheRegistry() use. Other cases pin down the exact text of the export, its
 * result codes, and which foreign files the import accepts. A rejected file has to leave the store
 * as it was.
 */
#include "common/RegistryFunctions.h"
#include "platform/unix/FileRegistry.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr RootKey HKCU = RootKey::CurrentUser;
constexpr RootKey HKLM = RootKey::LocalMachine;

// A file that cannot be opened gives the same empty result as an empty one, so callers that care
// about existence check it separately.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed check leaves just this helper. The test is marked as failed, but its caller goes on
// running.
void WriteAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

// Every key (also empty ones) and value below root\key, as "path|name|type|content" lines, with
// the stored spelling of the names.
QStringList Dump(RootKey root, const QString& key)
{
    // Asks for the registry at the time of the call, so the same dump works on whichever store is
    // installed.
    IRegistry& registry = TheRegistry();
    QStringList lines;
    if (!registry.KeyExists(root, key))
        return lines;
    // The key gets a line of its own before its values, which is how a key without values shows
    // up.
    lines.append(key);
    for (const QString& name : registry.ValueNames(root, key)) {
        // The name was just listed, so the value is expected to exist and is dereferenced without
        // a check.
        const TRegValue value = *registry.ReadValue(root, key, name);
        // Type, text, number and data have separate fields, so a value that kept its content but
        // changed its type still differs. The data is written as hex because it may hold zero
        // bytes.
        lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6")
                         .arg(key, name)
                         .arg(int(value.Type))
                         .arg(value.Text)
                         .arg(value.Number)
                         .arg(QString::fromLatin1(value.Data.toHex())));
    }
    // Parents come before their children, and paths are joined with a single backslash.
    for (const QString& child : registry.SubKeys(root, key))
        lines += Dump(root, key + QLatin1Char('\\') + child);
    return lines;
}

} // namespace

class TestRegistryExport : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    // Needs the folder made by init; the files go away with it.
    QString File(const char* name) const { return m_dir->filePath(QLatin1String(name)); }
    void UseEmptyStore(const char* name)
    {
        // The registry takes over the new object and replaces the previous one. The store is empty
        // just as long as no file of that name exists; a second call with the same name loads what
        // was saved.
        InstallRegistry(std::make_unique<TFileRegistry>(File(name)));
    }

    // Three keys with every value type, default values, subkeys, quotes and backslashes.
    void FillThreeKeys()
    {
        IRegistry& r = TheRegistry();
        const QString a = QStringLiteral("Software\\Dunmarel Software\\Kavoren");
        // The empty name stands for the default value of a key, written as @ in the file.
        QVERIFY(r.WriteValue(HKCU, a, QString(), TRegValue::String(QStringLiteral("default"))));
        // Quotes and backslashes have to be escaped, and the backslash at the end is the hard
        // case: unescaped, it would swallow the closing quote.
        QVERIFY(r.WriteValue(HKCU, a, QStringLiteral("TempFolder"),
                             TRegValue::String(QStringLiteral("C:\\Temp\\\"quoted\"\\"))));
        QVERIFY(r.WriteValue(HKCU, a, QStringLiteral("Name \"with\" \\ quotes"),
                             TRegValue::String(QStringLiteral("x"))));
        QVERIFY(r.WriteValue(HKCU, a, QStringLiteral("CompressionLevel"), TRegValue::DWord(9)));
        // The bytes include 22 and 5c, the codes of the quote and the backslash, as well as zeros.
        // None of them may be treated as text.
        QVERIFY(r.WriteValue(HKCU, a, QStringLiteral("Window"),
                             TRegValue::Binary(QByteArray::fromHex("0001fe7f22005c00"))));
        QVERIFY(r.WriteValue(HKCU, a, QStringLiteral("Path"),
                             TRegValue::ExpandString(QStringLiteral("%USERPROFILE%\\Mail"))));
        // A line break inside a text, in a format that is itself made of lines.
        QVERIFY(r.WriteValue(HKCU, a, QStringLiteral("Lines"),
                             TRegValue::String(QStringLiteral("one\r\ntwo"))));
        QVERIFY(r.WriteValue(HKCU, a + QStringLiteral("\\Messages"), QStringLiteral("10256"),
                             TRegValue::DWord(1)));
        // A key without values has to travel too.
        QVERIFY(r.CreateKey(HKCU, a + QStringLiteral("\\Messages\\Empty")));

        QVERIFY(r.WriteValue(HKLM, QStringLiteral("Software\\Mozilla\\Thunderbird"),
                             QStringLiteral("CurrentVersion"),
                             TRegValue::String(QStringLiteral("115.3.1 (de)"))));
        // Also creates the key "115.3.1 (de)" on the way, which has a subkey but no values.
        QVERIFY(r.WriteValue(HKLM, QStringLiteral("Software\\Mozilla\\Thunderbird\\115.3.1 (de)\\Main"),
                             QStringLiteral("PathToExe"),
                             TRegValue::String(QStringLiteral("C:\\Program Files\\Thunderbird\\thunderbird.exe"))));

        QVERIFY(r.WriteValue(RootKey::ClassesRoot, QStringLiteral(".kvb"), QString(),
                             TRegValue::String(QStringLiteral("Kavoren.Backup"))));
        // 200 bytes make 599 characters of hex digits and commas, and the import has to read them
        // all back.
        QVERIFY(r.WriteValue(RootKey::ClassesRoot, QStringLiteral(".kvb"),
                             QStringLiteral("Big"), TRegValue::Binary(QByteArray(200, '\x11'))));
        // Outside the exported keys: must not travel.
        QVERIFY(r.WriteValue(HKCU, QStringLiteral("Software\\Other"), QStringLiteral("x"),
                             TRegValue::DWord(1)));
    }

    TRegistryKeys ThreeKeys() const
    {
        TRegistryKeys keys;
        // Other letter case and outer backslashes on purpose: the export has to find the key and
        // still write it as it is stored.
        keys.AddKey(HKCU, QStringLiteral("\\SOFTWARE\\Dunmarel Software\\Kavoren\\"));
        keys.AddKey(HKLM, QStringLiteral("Software\\Mozilla\\Thunderbird"));
        keys.AddKey(RootKey::ClassesRoot, QStringLiteral("\\.kvb"));
        return keys;
    }

    QStringList DumpThreeKeys() const
    {
        // The paths become part of the lines, so they are written as stored and without outer
        // backslashes.
        return Dump(HKCU, QStringLiteral("Software\\Dunmarel Software\\Kavoren")) +
               Dump(HKLM, QStringLiteral("Software\\Mozilla\\Thunderbird")) +
               Dump(RootKey::ClassesRoot, QStringLiteral(".kvb"));
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        UseEmptyStore("source.reg");
    }
    void cleanup()
    {
        // The registry is released before the folder with its file is deleted.
        InstallRegistry(nullptr);
        m_dir.reset();
    }

    void threeKeysTravelIntoAnEmptyStore()
    {
        FillThreeKeys();
        const QStringList before = DumpThreeKeys();
        // Seven keys and twelve values. The number guards against a dump that misses something in
        // both stores and so compares equal.
        QCOMPARE(before.size(), 19);

        QCOMPARE(ExportRegistryKeys(File("export.reg"), ThreeKeys()), int(recDone));
        const QByteArray text = ReadAll(File("export.reg"));
        // The request said SOFTWARE, but the file has the stored spelling.
        QVERIFY(text.startsWith("REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Dunmarel Software\\Kavoren]\n"));
        // Three keys go into one file, and a second header in the middle would not belong there.
        QCOMPARE(text.count("REGEDIT4"), 1);
        QVERIFY(text.contains("[HKEY_LOCAL_MACHINE\\Software\\Mozilla\\Thunderbird]\n"));
        QVERIFY(text.contains("[HKEY_CLASSES_ROOT\\.kvb]\n@=\"Kavoren.Backup\"\n"));
        QVERIFY(text.contains("\"TempFolder\"=\"C:\\\\Temp\\\\\\\"quoted\\\"\\\\\"\n"));
        QVERIFY(text.contains("\"CompressionLevel\"=dword:00000009\n"));
        QVERIFY(text.contains("\"Window\"=hex:00,01,fe,7f,22,00,5c,00\n"));
        // Expandable text is written as bytes: one for each of the 18 characters, from 25 for the
        // percent sign on, and a closing zero.
        QVERIFY(text.contains("\"Path\"=hex(2):25,55,53,45,52,50,52,4f,46,49,4c,45,25,5c,4d,61,69,6c,00\n"));
        QVERIFY(!text.contains("Other"));

        UseEmptyStore("target.reg");
        // Shows that the new store starts empty, so whatever is found later came from the import.
        QVERIFY(DumpThreeKeys().isEmpty());
        QCOMPARE(ImportRegistryFile(File("export.reg")), int(recDone));
        QCOMPARE(DumpThreeKeys(), before);
        QVERIFY(!KeyExists(HKCU, QStringLiteral("Software\\Other")));

        // The imported store survives a reload from its file.
        UseEmptyStore("target.reg");
        QCOMPARE(DumpThreeKeys(), before);
    }

    void singleKeyExport()
    {
        FillThreeKeys();
        QCOMPARE(ExportRegistryKey(File("one.reg"), HKCU,
                                   QStringLiteral("Software\\Dunmarel Software\\Kavoren\\Messages")),
                 int(recDone));
        // The whole file is compared: subkeys come along, each block ends with a blank line, and
        // the empty key consists of its heading alone.
        QCOMPARE(ReadAll(File("one.reg")),
                 QByteArray("REGEDIT4\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Dunmarel Software\\Kavoren\\Messages]\n"
                            "\"10256\"=dword:00000001\n\n"
                            "[HKEY_CURRENT_USER\\Software\\Dunmarel Software\\Kavoren\\Messages\\Empty]\n\n"));
    }

    void missingKeyIsCodeOne()
    {
        // An existing file must keep its content when the key is missing, so the key has to be
        // looked up before the file is overwritten.
        WriteAll(File("old.reg"), "old content");
        QCOMPARE(ExportRegistryKey(File("old.reg"), HKCU, QStringLiteral("Software\\Missing")),
                 int(recKeyMissing));
        QCOMPARE(ReadAll(File("old.reg")), QByteArray("old content"));
        QCOMPARE(ExportRegistryKey(File("new.reg"), HKCU, QStringLiteral("Missing")),
                 int(recKeyMissing));
        QVERIFY(!QFile::exists(File("new.reg")));
    }

    void exportKeysGivesTheLastCode()
    {
        FillThreeKeys();
        TRegistryKeys keys = ThreeKeys();
        keys.AddKey(HKCU, QStringLiteral("Software\\Missing"));
        // The missing key is last, so its code is the result, although the three keys before it
        // are in the file.
        QCOMPARE(ExportRegistryKeys(File("a.reg"), keys), int(recKeyMissing));
        QVERIFY(ReadAll(File("a.reg")).contains("[HKEY_CLASSES_ROOT\\.kvb]"));

        TRegistryKeys missingFirst;
        missingFirst.AddKey(HKCU, QStringLiteral("Software\\Missing"));
        missingFirst.AddKey(HKLM, QStringLiteral("Software\\Mozilla"));
        // The other way round, a later success hides the missing key. The header must come with
        // the first key that is really written.
        QCOMPARE(ExportRegistryKeys(File("b.reg"), missingFirst), int(recDone));
        QVERIFY(ReadAll(File("b.reg")).startsWith("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Mozilla]\n"));

        // An empty list counts as done and creates no file.
        QCOMPARE(ExportRegistryKeys(File("none.reg"), TRegistryKeys()), int(recDone));
        QVERIFY(!QFile::exists(File("none.reg")));
    }

    void exportIntoMissingFolderFails()
    {
        FillThreeKeys();
        // The key exists, so the failure comes from the path, and it has a different code from a
        // missing key.
        QCOMPARE(ExportRegistryKey(File("no/such/folder/x.reg"), RootKey::ClassesRoot,
                                   QStringLiteral(".kvb")),
                 int(recFailed));
    }

    void importFailures_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("no header") << QByteArray("[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n");
        QTest::newRow("text") << QByteArray("hello world\n");
        // The first block is valid and would change A. The error comes after it, so this row fails
        // if values are applied while the file is still being read.
        QTest::newRow("bad value at the end")
            << QByteArray("REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"x\"=dword:1\n\n"
                          "[HKEY_CURRENT_USER\\B]\n\"y\"=qword:1\n");
        QTest::newRow("unknown root") << QByteArray("REGEDIT4\n[HKEY_NOWHERE\\A]\n");
        QTest::newRow("value before a key") << QByteArray("REGEDIT4\n\"x\"=\"y\"\n");
        QTest::newRow("unterminated text") << QByteArray("REGEDIT4\n[HKCU\\A]\n\"x\"=\"y\n");
        // Nine hex digits, while a dword has room for eight.
        QTest::newRow("dword too long") << QByteArray("REGEDIT4\n[HKCU\\A]\n\"x\"=dword:123456789\n");
        QTest::newRow("bad hex") << QByteArray("REGEDIT4\n[HKCU\\A]\n\"x\"=hex:1g,00\n");
        QTest::newRow("unsupported type") << QByteArray("REGEDIT4\n[HKCU\\A]\n\"x\"=hex(7):00\n");
        // The backslash announces another line, but the file ends there.
        QTest::newRow("open continuation") << QByteArray("REGEDIT4\n[HKCU\\A]\n\"x\"=hex:00,\\");
        // The length is given because the data holds zero bytes, at which a plain literal would be
        // cut off.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10);
    }
    void importFailures()
    {
        QFETCH(QByteArray, content);
        // Some of the rows would set this value to 1, so the 5 still being there shows that
        // nothing was applied.
        QVERIFY(WriteInteger(HKCU, QStringLiteral("A"), QStringLiteral("x"), 5));
        const QByteArray store = ReadAll(File("source.reg"));
        WriteAll(File("bad.reg"), content);
        QCOMPARE(ImportRegistryFile(File("bad.reg")), int(recFailed));
        QCOMPARE(ReadInteger(HKCU, QStringLiteral("A"), QStringLiteral("x"), false, 0), 5);
        QVERIFY(!KeyExists(HKCU, QStringLiteral("B")));
        // Compares the store's file byte for byte as well, which also covers changes that the two
        // reads above would not notice.
        QCOMPARE(ReadAll(File("source.reg")), store);
    }

    void importOfMissingFileFails()
    {
        QCOMPARE(ImportRegistryFile(File("missing.reg")), int(recFailed));
    }

    void importToleratesWindowsForms()
    {
        // CRLF, comments, wrapped hex lists, hex(4), short root names, deletions.
        QVERIFY(WriteInteger(HKCU, QStringLiteral("Gone\\Sub"), QStringLiteral("x"), 1));
        QVERIFY(WriteInteger(HKCU, QStringLiteral("A"), QStringLiteral("drop"), 1));
        WriteAll(File("win.reg"),
                 "REGEDIT4\r\n\r\n; a comment\r\n[HKEY_CURRENT_USER\\A]\r\n"
                 "\"Bytes\"=hex:01,02,\\\r\n  03,04\r\n"
                 "\"Num\"=hex(4):2a,00,00,00\r\n"
                 "\"Text\" = \"a \\\"b\\\" c\"\r\n"
                 "\"drop\"=-\r\n\r\n"
                 "[-HKEY_CURRENT_USER\\Gone]\r\n\r\n"
                 "[HKCU\\A\\B]\r\n@=dword:FFFFFFFF\r\n");
        QCOMPARE(ImportRegistryFile(File("win.reg")), int(recDone));
        IRegistry& r = TheRegistry();
        // The backslash joins the two lines, and the spaces in front of 03 are ignored.
        QCOMPARE(r.ReadValue(HKCU, QStringLiteral("A"), QStringLiteral("Bytes")),
                 std::optional(TRegValue::Binary(QByteArray::fromHex("01020304"))));
        // The lowest byte comes first: 2a,00,00,00 is hex 2a, or 42.
        QCOMPARE(r.ReadValue(HKCU, QStringLiteral("A"), QStringLiteral("Num")),
                 std::optional(TRegValue::DWord(42)));
        QCOMPARE(r.ReadValue(HKCU, QStringLiteral("A"), QStringLiteral("Text")),
                 std::optional(TRegValue::String(QStringLiteral("a \"b\" c"))));
        QVERIFY(!ValueExists(HKCU, QStringLiteral("A"), QStringLiteral("drop")));
        // The file names the parent alone, so its subkey has to go with it.
        QVERIFY(!KeyExists(HKCU, QStringLiteral("Gone")));
        // All 32 bits are set, which is -1 when read as a signed number. The default is 0, so the
        // result cannot come from a missing value.
        QCOMPARE(ReadInteger(HKCU, QStringLiteral("A\\B"), QString(), false, 0), -1);
    }

    void importOfVersion5Utf16File()
    {
        const QString text = QStringLiteral(
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\Software\\Grüße]\r\n"
            "\"Name\"=\"Wert ä\"\r\n"
            "\"Exp\"=hex(2):25,00,54,00,00,00\r\n");
        // The byte order mark for UTF-16 with the low byte first, by which the encoding can be
        // recognised.
        QByteArray data("\xFF\xFE", 2);
        // Writes the low byte before the high one: "ß", which is U+00DF, becomes DF 00.
        for (const QChar c : text) {
            data += char(c.unicode() & 0xFF);
            data += char(c.unicode() >> 8);
        }
        WriteAll(File("v5.reg"), data);
        QCOMPARE(ImportRegistryFile(File("v5.reg")), int(recDone));
        QCOMPARE(TheRegistry().ReadValue(HKCU, QStringLiteral("Software\\GRÜSSE"),
                                         QStringLiteral("Name")),
                 std::nullopt); // "ß" and "SS" are different names, as on Windows
        // Key names ignore case for "ü" and the plain letters, so this spelling finds the key.
        QCOMPARE(TheRegistry().ReadValue(HKCU, QStringLiteral("Software\\grüße"),
                                         QStringLiteral("Name")),
                 std::optional(TRegValue::String(QStringLiteral("Wert ä"))));
        // In this format the bytes of expandable text are UTF-16: 25,00 is the percent sign, 54,00
        // is T, and the last pair is the closing zero, which is not part of the value. The older
        // format above uses one byte for each character.
        QCOMPARE(TheRegistry().ReadValue(HKCU, QStringLiteral("Software\\Grüße"),
                                         QStringLiteral("Exp")),
                 std::optional(TRegValue::ExpandString(QStringLiteral("%T"))));
    }
};

QTEST_GUILESS_MAIN(TestRegistryExport)
#include "TestRegistryExport.moc"
