/*
 * Tests the registry that is kept in a text file: what survives a save, how keys and names are
 * matched, the exact file format, and what happens to damaged, unreadable or changed files. Many
 * tests write through one TFileRegistry and then open another on the same path, so that the values
 * compared come from the file and not from the first object's memory. All tests share one path,
 * and cleanup() removes its folder after each of them, so every test starts without a store.
 */
#include "platform/unix/FileRegistry.h"
#include "util/FakeClock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kKey = QStringLiteral("\\Software\\Dunmarel Software\\Kavoren\\");

// A file that cannot be opened gives an empty array, just as an empty file does; the tests
// therefore compare with content they know.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder has to exist already. A failed check returns from this helper only: the test is
// marked as failed, but its next lines still run.
void WriteAll(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), data.size());
}

} // namespace

class TestFileRegistry : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // The store lies in a subfolder that does not exist at first, so the first save has to create
    // it, and cleanup() can remove everything in one go.
    QString Path() const { return m_dir.filePath(QStringLiteral("sub/registry.reg")); }

private slots:
    void cleanup()
    {
        // This also takes the ".damaged-" copies, which would otherwise turn up in the listings of
        // later tests.
        QDir(m_dir.filePath(QStringLiteral("sub"))).removeRecursively();
    }

    // Each row fills all five columns. Text belongs to the two string types, number to DWord and
    // data to Binary; the columns a type does not use stay empty or 0, so the value read back can
    // be compared as a whole.
    void roundTripEveryType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("text");
        QTest::addColumn<uint>("number");
        QTest::addColumn<QByteArray>("data");
        const int sz = int(TRegDataType::String);
        const int expand = int(TRegDataType::ExpandString);
        const int dword = int(TRegDataType::DWord);
        const int binary = int(TRegDataType::Binary);
        QTest::newRow("text") << "Text" << sz << "plain" << 0u << QByteArray();
        // An empty name means the default value of the key, which the file shows as "@".
        QTest::newRow("default value") << "" << sz << "the default" << 0u << QByteArray();
        // Name and text both end in a backslash. Written without escaping, it would take the
        // closing quote with it and the rest of the line would be misread.
        QTest::newRow("quotes and backslashes") << "Path \"q\"\\" << sz
                                                << "C:\\Temp\\\"x\"\\" << 0u << QByteArray();
        // The file is made of lines, yet CR LF and a bare LF inside a text must both come back as
        // they were, neither cut off nor made alike.
        QTest::newRow("line breaks") << "Multi" << sz << "one\r\ntwo\nthree" << 0u
                                     << QByteArray();
        QTest::newRow("non-ASCII") << "Umlaut äö" << sz << "Grüße 日本" << 0u << QByteArray();
        QTest::newRow("empty text") << "Empty" << sz << "" << 0u << QByteArray();
        QTest::newRow("expand") << "Expand" << expand << "%USERPROFILE%\\Mail" << 0u
                                << QByteArray();
        QTest::newRow("dword") << "Count" << dword << "" << 42u << QByteArray();
        // The largest 32-bit number; reading it through a signed type would fail or give a
        // negative value.
        QTest::newRow("dword max") << "Max" << dword << "" << 0xFFFFFFFFu << QByteArray();
        // Contains a zero byte, CR LF and a quote, all of which would disturb the text file if the
        // bytes were not written as hex digits.
        QTest::newRow("binary") << "Bytes" << binary << "" << 0u
                                << QByteArray::fromHex("00ff10200d0a22");
        // 300 bytes do not fit on one line, so the reader has to join the continued lines again.
        QTest::newRow("long binary") << "Long" << binary << "" << 0u << QByteArray(300, '\x5a');
        // A Binary value without bytes still has to be found as a value, not reported as missing.
        QTest::newRow("empty binary") << "None" << binary << "" << 0u << QByteArray();
    }
    void roundTripEveryType()
    {
        QFETCH(QString, name);
        QFETCH(int, type);
        QFETCH(QString, text);
        QFETCH(uint, number);
        QFETCH(QByteArray, data);
        const TRegValue value{TRegDataType(type), text, number, data};
        {
            // The inner scope ends the writing store before the file is read. "After" is written
            // behind the tested value, so a reader that misjudges where that value ends would lose
            // or spoil its neighbour.
            TFileRegistry registry(Path());
            QVERIFY(registry.WriteValue(RootKey::CurrentUser, kKey, name, value));
            QVERIFY(registry.WriteValue(RootKey::CurrentUser, kKey, QStringLiteral("After"),
                                        TRegValue::DWord(7)));
        }
        TFileRegistry reread(Path());
        QCOMPARE(reread.ReadValue(RootKey::CurrentUser, kKey, name), std::optional(value));
        QCOMPARE(reread.ReadValue(RootKey::CurrentUser, kKey, QStringLiteral("After")),
                 std::optional(TRegValue::DWord(7)));
        // Value names keep the order in which they were written: "Text" stays before "After",
        // although sorting would swap them. Subkeys, in contrast, come back sorted.
        QCOMPARE(reread.ValueNames(RootKey::CurrentUser, kKey),
                 QStringList({name, QStringLiteral("After")}));
    }

    void rootKeysAreSeparate()
    {
        TFileRegistry registry(Path());
        QVERIFY(registry.WriteValue(RootKey::LocalMachine, QStringLiteral("A"), QStringLiteral("v"),
                                    TRegValue::DWord(1)));
        QVERIFY(registry.WriteValue(RootKey::ClassesRoot, QStringLiteral(".kvb"), QString(),
                                    TRegValue::String(QStringLiteral("Kavoren.Backup"))));
        QVERIFY(!registry.KeyExists(RootKey::CurrentUser, QStringLiteral("A")));
        TFileRegistry reread(Path());
        QVERIFY(reread.KeyExists(RootKey::LocalMachine, QStringLiteral("A")));
        // Written as ".kvb" and read as "\.kvb\": backslashes at either end of a key path make no
        // difference.
        QCOMPARE(reread.ReadValue(RootKey::ClassesRoot, QStringLiteral("\\.kvb\\"), QString())
                     ->Text,
                 QStringLiteral("Kavoren.Backup"));
        QVERIFY(!reread.KeyExists(RootKey::Users, QStringLiteral("A")));
    }

    void keysAndNamesIgnoreCase()
    {
        TFileRegistry registry(Path());
        QVERIFY(registry.WriteValue(RootKey::CurrentUser, QStringLiteral("Software\\MixedCase"),
                                    QStringLiteral("ValueName"), TRegValue::DWord(1)));
        QVERIFY(registry.KeyExists(RootKey::CurrentUser, QStringLiteral("SOFTWARE\\mixedcase")));
        QCOMPARE(registry.ReadValue(RootKey::CurrentUser, QStringLiteral("\\software\\MIXEDCASE"),
                                    QStringLiteral("valuename")),
                 std::optional(TRegValue::DWord(1)));
        // Writing under another spelling changes the value, not the stored names.
        QVERIFY(registry.WriteValue(RootKey::CurrentUser, QStringLiteral("software\\MIXEDCASE"),
                                    QStringLiteral("VALUENAME"), TRegValue::DWord(2)));
        TFileRegistry reread(Path());
        QCOMPARE(reread.SubKeys(RootKey::CurrentUser, QStringLiteral("software")),
                 QStringList{QStringLiteral("MixedCase")});
        // An empty path lists the keys directly below the root. "Software" was never created by
        // itself; it came with the path "Software\MixedCase".
        QCOMPARE(reread.SubKeys(RootKey::CurrentUser, QString()),
                 QStringList{QStringLiteral("Software")});
        QCOMPARE(reread.ValueNames(RootKey::CurrentUser, QStringLiteral("Software\\MixedCase")),
                 QStringList{QStringLiteral("ValueName")});
        QCOMPARE(reread.ReadValue(RootKey::CurrentUser, QStringLiteral("Software\\MixedCase"),
                                  QStringLiteral("ValueName")),
                 std::optional(TRegValue::DWord(2)));
    }

    void subkeysAreSortedWithoutCase()
    {
        TFileRegistry registry(Path());
        for (const char* name : {"beta", "Alpha", "gamma", "Delta"})
            QVERIFY(registry.CreateKey(RootKey::CurrentUser,
                                       QStringLiteral("K\\") + QLatin1String(name)));
        // In plain character order the capitals would come first: Alpha, Delta, beta, gamma.
        QCOMPARE(registry.SubKeys(RootKey::CurrentUser, QStringLiteral("K")),
                 QStringList({"Alpha", "beta", "Delta", "gamma"}));
    }

    // Such a key has nothing in the file but its own header line, so that line must be written
    // even when no value follows.
    void createKeyWithoutValuesPersists()
    {
        {
            TFileRegistry registry(Path());
            QVERIFY(!registry.KeyExists(RootKey::CurrentUser, QStringLiteral("Empty\\Key")));
            QVERIFY(registry.CreateKey(RootKey::CurrentUser, QStringLiteral("Empty\\Key")));
        }
        TFileRegistry reread(Path());
        QVERIFY(reread.KeyExists(RootKey::CurrentUser, QStringLiteral("empty\\key")));
        QVERIFY(reread.ValueNames(RootKey::CurrentUser, QStringLiteral("Empty\\Key")).isEmpty());
    }

    void deleteValue()
    {
        TFileRegistry registry(Path());
        // False means that nothing was deleted, whether the key is missing, as here, or only the
        // value, as with "other" below.
        QVERIFY(!registry.DeleteValue(RootKey::CurrentUser, QStringLiteral("Missing"),
                                      QStringLiteral("x")));
        QVERIFY(registry.WriteValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("x"),
                                    TRegValue::DWord(1)));
        QVERIFY(!registry.DeleteValue(RootKey::CurrentUser, QStringLiteral("K"),
                                      QStringLiteral("other")));
        QVERIFY(registry.DeleteValue(RootKey::CurrentUser, QStringLiteral("k"),
                                     QStringLiteral("X")));
        QVERIFY(!registry.ReadValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("x")));
        // A key outlives its last value; only DeleteKey removes it.
        QVERIFY(registry.KeyExists(RootKey::CurrentUser, QStringLiteral("K")));
        TFileRegistry reread(Path());
        QVERIFY(reread.ValueNames(RootKey::CurrentUser, QStringLiteral("K")).isEmpty());
    }

    void deleteKeyWithSubkeys()
    {
        TFileRegistry registry(Path());
        QVERIFY(registry.WriteValue(RootKey::CurrentUser, QStringLiteral("A\\B\\C"),
                                    QStringLiteral("v"), TRegValue::DWord(1)));
        QVERIFY(registry.WriteValue(RootKey::CurrentUser, QStringLiteral("A\\Keep"),
                                    QStringLiteral("v"), TRegValue::DWord(1)));
        // Takes the whole branch below "A\B", including C, while the sibling "Keep" stays. The
        // other spelling shows that case is ignored here too.
        QVERIFY(registry.DeleteKey(RootKey::CurrentUser, QStringLiteral("a\\b")));
        QVERIFY(!registry.KeyExists(RootKey::CurrentUser, QStringLiteral("A\\B\\C")));
        QVERIFY(!registry.KeyExists(RootKey::CurrentUser, QStringLiteral("A\\B")));
        QVERIFY(registry.KeyExists(RootKey::CurrentUser, QStringLiteral("A\\Keep")));
        // Unlike DeleteValue, this succeeds when there is nothing to delete.
        QVERIFY(registry.DeleteKey(RootKey::CurrentUser, QStringLiteral("Never\\There")));
        // A lone backslash names no key and so stands for the root itself, which cannot be
        // deleted.
        QVERIFY(!registry.DeleteKey(RootKey::CurrentUser, QStringLiteral("\\")));
        TFileRegistry reread(Path());
        QCOMPARE(reread.SubKeys(RootKey::CurrentUser, QStringLiteral("A")),
                 QStringList{QStringLiteral("Keep")});
    }

    void invalidNamesAreRefused()
    {
        TFileRegistry registry(Path());
        // A line break is fine inside a text, as the round trip shows, but not in a name.
        QVERIFY(!registry.WriteValue(RootKey::CurrentUser, QStringLiteral("K"),
                                     QStringLiteral("two\nlines"), TRegValue::DWord(1)));
        QVERIFY(!registry.CreateKey(RootKey::CurrentUser, QStringLiteral("bad\tkey")));
        // A refused write leaves nothing behind: "K" was not created on the way to the bad value
        // name, and no file was saved.
        QVERIFY(!registry.KeyExists(RootKey::CurrentUser, QStringLiteral("K")));
        QVERIFY(!QFile::exists(Path()));
    }

    void fileModeIsOwnerOnly()
    {
        TFileRegistry registry(Path());
        QVERIFY(registry.WriteValue(RootKey::CurrentUser, kKey, QStringLiteral("Secret"),
                                    TRegValue::String(QStringLiteral("x"))));
        struct stat info{};
        QCOMPARE(::stat(QFile::encodeName(Path()).constData(), &info), 0);
        // st_mode also holds the file type, so only the permission bits are compared.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        // Also when an existing file with wider permissions is rewritten.
        QVERIFY(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadOther | QFile::ReadGroup));
        TFileRegistry again(Path());
        QVERIFY(again.WriteValue(RootKey::CurrentUser, kKey, QStringLiteral("Secret"),
                                 TRegValue::String(QStringLiteral("y"))));
        QCOMPARE(::stat(QFile::encodeName(Path()).constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
    }

    void fileIsRegEdit4Text()
    {
        TFileRegistry registry(Path());
        QVERIFY(registry.WriteValue(RootKey::CurrentUser, QStringLiteral("Software\\X"),
                                    QStringLiteral("Name"),
                                    TRegValue::String(QStringLiteral("a\"b\\c"))));
        QVERIFY(registry.WriteValue(RootKey::CurrentUser, QStringLiteral("Software\\X"), QString(),
                                    TRegValue::DWord(42)));
        // Fixes the format to the byte: LF line ends, a blank line after each key, and a header
        // for the parent "Software" although it has no values. The values stand in the order they
        // were written, quotes and backslashes are escaped, and 42 becomes the eight hex digits
        // 0000002a.
        QCOMPARE(ReadAll(Path()), QByteArray("REGEDIT4\n\n"
                                             "[HKEY_CURRENT_USER\\Software]\n\n"
                                             "[HKEY_CURRENT_USER\\Software\\X]\n"
                                             "\"Name\"=\"a\\\"b\\\\c\"\n"
                                             "@=dword:0000002a\n\n"));
    }

    void longHexListsAreWrapped()
    {
        TFileRegistry registry(Path());
        // 60 bytes need 60 * 3 - 1 = 179 characters as a hex list. With at most 79 to a line that
        // takes three lines or more, so there are middle lines to check as well as a first and a
        // last one.
        QVERIFY(registry.WriteValue(RootKey::CurrentUser, QStringLiteral("K"),
                                    QStringLiteral("Bytes"), TRegValue::Binary(QByteArray(60, 'A'))));
        const QList<QByteArray> lines = ReadAll(Path()).split('\n');
        // The value stands right below the header of its key. Without that header indexOf() gives
        // -1 and first becomes 0, the "REGEDIT4" line, which the next check rejects.
        const qsizetype first = lines.indexOf("[HKEY_CURRENT_USER\\K]") + 1;
        QVERIFY(lines[first].startsWith("\"Bytes\"=hex:41,41,"));
        // A comma and a backslash at the end say that the list goes on in the next line, which is
        // indented by two blanks.
        QVERIFY(lines[first].endsWith(",\\"));
        QVERIFY(lines[first + 1].startsWith("  41,"));
        QByteArray joined;
        // Runs up to the blank line that closes the key.
        for (qsizetype i = first; i < lines.size() && !lines[i].isEmpty(); ++i) {
            QVERIFY2(lines[i].size() <= 79, lines[i].constData());
            joined += lines[i].trimmed();
        }
        // The byte 'A' is 41 in hex, so 60 hits mean that no byte was lost or doubled where the
        // lines were broken.
        QCOMPARE(joined.count("41"), 60);
        QVERIFY(!joined.endsWith(','));
    }

    void damagedFileIsKeptAside()
    {
        QVERIFY(QDir().mkpath(QFileInfo(Path()).absolutePath()));
        // Header and key are well formed, but "zz" is not a hex number. One bad value is enough to
        // make the whole file count as damaged.
        const QByteArray garbage = "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"v\"=dword:zz\n";
        WriteAll(Path(), garbage);
        // Holds the time still, so that the name of the moved file is known in advance: 14:05:06
        // on 9 March 2024 gives 20240309-140506.
        TFakeClock clock(QDateTime(QDate(2024, 3, 9), QTime(14, 5, 6)));
        TFileRegistry registry(Path());
        // Reads fall back to "missing"...
        QVERIFY(!registry.KeyExists(RootKey::CurrentUser, QStringLiteral("K")));
        // ...and the damaged file was moved aside under the time it was found, not overwritten.
        const QStringList aside = QDir(QFileInfo(Path()).absolutePath())
                                      .entryList({QStringLiteral("registry.reg.damaged-*")});
        QCOMPARE(aside, QStringList{"registry.reg.damaged-20240309-140506"});
        const QString asidePath = QFileInfo(Path()).absolutePath() + '/' + aside.first();
        QCOMPARE(ReadAll(asidePath), garbage);
        // After moving the damaged file away the store carries on as an empty one: it can be
        // written again, and the copy keeps its content.
        QVERIFY(registry.WriteValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("v"),
                                    TRegValue::DWord(1)));
        QCOMPARE(ReadAll(asidePath), garbage);
        TFileRegistry reread(Path());
        QCOMPARE(reread.ReadValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("v")),
                 std::optional(TRegValue::DWord(1)));

        // Damage found again within the same second keeps both damaged files.
        WriteAll(Path(), "REGEDIT4\n\n[HKEY_CURRENT_USER\\K]\n\"w\"=dword:yy\n");
        // The clock has not moved, so the second copy would get the name of the first; it receives
        // the ending "-2" instead.
        TFileRegistry again(Path());
        QVERIFY(!again.KeyExists(RootKey::CurrentUser, QStringLiteral("K")));
        QCOMPARE(QDir(QFileInfo(Path()).absolutePath())
                     .entryList({QStringLiteral("registry.reg.damaged-*")}, QDir::Files, QDir::Name),
                 QStringList({"registry.reg.damaged-20240309-140506",
                              "registry.reg.damaged-20240309-140506-2"}));
        QCOMPARE(ReadAll(asidePath), garbage);
    }

    void binaryGarbageIsDamage()
    {
        QVERIFY(QDir().mkpath(QFileInfo(Path()).absolutePath()));
        // The length is given because the data begins with a zero byte, where a plain C string
        // would end: 5 single bytes and 7 letters make 12.
        WriteAll(Path(), QByteArray("\x00\x01\xff\xfe\x80garbage", 12));
        TFileRegistry registry(Path());
        QVERIFY(registry.SubKeys(RootKey::CurrentUser, QString()).isEmpty());
        // The damaged file is moved, not copied, so its old place is free even before anything is
        // written.
        QVERIFY(!QFile::exists(Path()));
        QCOMPARE(QDir(QFileInfo(Path()).absolutePath())
                     .entryList({QStringLiteral("registry.reg.damaged-*")})
                     .size(),
                 1);
    }

    void emptyFileIsAnEmptyStore()
    {
        QVERIFY(QDir().mkpath(QFileInfo(Path()).absolutePath()));
        // A lone line break without the "REGEDIT4" header is taken as an empty store and not as
        // damage, so no copy is set aside.
        WriteAll(Path(), "\n");
        TFileRegistry registry(Path());
        QVERIFY(registry.CreateKey(RootKey::CurrentUser, QStringLiteral("K")));
        QVERIFY(QDir(QFileInfo(Path()).absolutePath())
                    .entryList({QStringLiteral("*.damaged-*")})
                    .isEmpty());
    }

    void changesOnDiskAreReadAgain()
    {
        TFileRegistry first(Path());
        TFileRegistry second(Path());
        // Lets the second store look while there is no file yet. If it later saved from that first
        // look, the value "a" written in between would be lost.
        QVERIFY(!second.KeyExists(RootKey::CurrentUser, QStringLiteral("K")));
        QVERIFY(first.WriteValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("a"),
                                 TRegValue::DWord(1)));
        QVERIFY(second.WriteValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("b"),
                                  TRegValue::DWord(2)));
        // The second store saw the first one's value before writing its own.
        TFileRegistry reread(Path());
        QCOMPARE(reread.ValueNames(RootKey::CurrentUser, QStringLiteral("K")),
                 QStringList({"a", "b"}));
    }

    void updateIsAllOrNothing()
    {
        TFileRegistry registry(Path());
        QVERIFY(registry.WriteValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("a"),
                                    TRegValue::DWord(1)));
        const QByteArray before = ReadAll(Path());
        // The callback makes its changes through the registry it is given, and its result decides
        // about all of them together.
        const bool ok = registry.Update([](IRegistry& r) {
            r.WriteValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("a"),
                         TRegValue::DWord(99));
            r.CreateKey(RootKey::CurrentUser, QStringLiteral("New"));
            // False drops both steps: "a" stays 1 instead of 99, "New" does not come into being,
            // and the file keeps its bytes.
            return false;
        });
        QVERIFY(!ok);
        QCOMPARE(registry.ReadValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("a")),
                 std::optional(TRegValue::DWord(1)));
        QVERIFY(!registry.KeyExists(RootKey::CurrentUser, QStringLiteral("New")));
        QCOMPARE(ReadAll(Path()), before);

        QVERIFY(registry.Update([](IRegistry& r) {
            // The && stops at the first step that fails and passes false on, which gives up the
            // whole update.
            return r.WriteValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("b"),
                                TRegValue::DWord(2)) &&
                   r.CreateKey(RootKey::CurrentUser, QStringLiteral("New"));
        }));
        TFileRegistry reread(Path());
        QVERIFY(reread.KeyExists(RootKey::CurrentUser, QStringLiteral("New")));
        QCOMPARE(reread.ReadValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("b")),
                 std::optional(TRegValue::DWord(2)));
    }

    void failedSaveLeavesStoreUnchanged()
    {
        // The store's folder cannot be created: its parent is a file.
        const QString blocker = m_dir.filePath(QStringLiteral("sub"));
        QVERIFY(QDir().mkpath(QFileInfo(blocker).absolutePath()));
        WriteAll(blocker, "not a folder");
        TFileRegistry registry(Path());
        QVERIFY(!registry.WriteValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("a"),
                                     TRegValue::DWord(1)));
        // A change that could not be saved must not stay in memory either, or this object would
        // report a value that no file holds.
        QVERIFY(!registry.KeyExists(RootKey::CurrentUser, QStringLiteral("K")));
        QVERIFY(!registry.CreateKey(RootKey::CurrentUser, QStringLiteral("K")));
        // cleanup() removes a folder, not a plain file, so the blocker goes here; left in place it
        // would make the saves of later tests fail.
        QFile::remove(blocker);
    }

    void unreadableFileIsNeitherReadNorOverwritten()
    {
        if (::geteuid() == 0)
            QSKIP("root reads every file");
        TFileRegistry writer(Path());
        QVERIFY(writer.WriteValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("a"),
                                  TRegValue::DWord(1)));
        const QByteArray before = ReadAll(Path());
        // The owner may still write but not read, so the file mode alone does not forbid
        // overwriting it.
        QVERIFY(QFile::setPermissions(Path(), QFile::WriteOwner));
        TFileRegistry registry(Path());
        // The key reads as missing, yet the write below is refused: saving from this empty view
        // would replace content that was never read. Unlike a damaged file, this one stays where
        // it is.
        QVERIFY(!registry.KeyExists(RootKey::CurrentUser, QStringLiteral("K")));
        QVERIFY(!registry.WriteValue(RootKey::CurrentUser, QStringLiteral("K"), QStringLiteral("b"),
                                     TRegValue::DWord(2)));
        // Reading must be allowed again first, since ReadAll() would otherwise return an empty
        // array.
        QVERIFY(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(ReadAll(Path()), before);
    }

    void processStoreFollowsEnvironment()
    {
        const QByteArray saved = qgetenv("KAVOREN_REGISTRY");
        qputenv("KAVOREN_REGISTRY", QFile::encodeName(Path()));
        // Drops the store in use, so that TheRegistry() sets one up from the variable just
        // changed.
        InstallRegistry(nullptr);
        QVERIFY(TheRegistry().WriteValue(RootKey::CurrentUser, QStringLiteral("K"),
                                         QStringLiteral("v"), TRegValue::DWord(5)));
        QVERIFY(QFile::exists(Path()));
        qputenv("KAVOREN_REGISTRY", saved);
        // Without this second reset TheRegistry() would go on using the store in this test's
        // folder.
        InstallRegistry(nullptr);
    }
};

QTEST_GUILESS_MAIN(TestFileRegistry)
#include "TestFileRegistry.moc"
