// Parameter files: the tagged format, what older writers left out, what damage is refused.

#include "engine/JobReporter.h"
#include "engine/ParameterFile.h"
#include "engine/TaggedValues.h"
#include "util/ScriptedMessageService.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each TParameterFile here is built for this many categories, so a readable file carries exactly
// 24 flags and its category indexes run from 0 to 23.
constexpr int kCategories = 24;

// The parts of a hand-written file that the cases change.
struct FileShape
{
    // The defaults together make a file that loads; a case changes one or a few members, and
    // whatever it then shows comes from that change.
    QString FormatVersion = QStringLiteral("1.5.0.0");
    // Whether the integer at position 5, between the source application and the profile, is
    // written.
    bool WithValue5 = true;
    // Whether the text at position 12, right after the password, is written.
    bool WithExtraText = true;
    // Sets both the stated count and the number of flags written, so a file with 23 flags is
    // consistent in itself and differs just from what the reader was built for.
    int FlagCount = kCategories;
    // Also the number of selections really written, each one with the same category index.
    int SelectionCount = 1;
    int CategoryIndex = 2;
    // Written as it stands, while the text beside it holds two lines whatever this says; any other
    // number makes the two disagree.
    int LineCount = 2;
};

// Builds the bytes value by value without TParameterFile::ToBytes, so the reader is tested against
// a layout stated here and not against its own writer. The tags tell the kind of a value but not
// its meaning: the order of the calls is the format, and moving one changes what the reader sees.
QByteArray WriteShape(const FileShape& shape)
{
    TTaggedWriter w;
    w.WriteText(shape.FormatVersion);
    w.WriteText(QStringLiteral("KVB"));
    w.WriteText(QStringLiteral("1.4.2.7"));
    w.WriteText(QStringLiteral("Thunderbird"));
    // Counting the calls from 1, this is value 5. Without it the text of the profile directly
    // follows the text of the source application.
    if (shape.WithValue5)
        w.WriteInteger(0);
    w.WriteText(QStringLiteral("Profile0"));
    w.WriteText(QStringLiteral("Nightly"));
    w.WriteText(QStringLiteral("/backups/"));
    w.WriteText(QStringLiteral("comment"));
    w.WriteBoolean(true);
    w.WriteText(QStringLiteral("secret"));
    // Value 12. Without it the integer with the flag count comes straight after the password, so
    // the kind of the next value shows whether the text is there.
    if (shape.WithExtraText)
        w.WriteText(QString());
    w.WriteInteger(shape.FlagCount);
    // Every third flag is set, from 0 to 21: with 24 flags that makes the 8 that readableShapes
    // counts.
    for (int i = 0; i < shape.FlagCount; ++i)
        w.WriteBoolean(i % 3 == 0);
    w.WriteInteger(shape.SelectionCount);
    for (int i = 0; i < shape.SelectionCount; ++i) {
        w.WriteInteger(shape.CategoryIndex);
        w.WriteText(QStringLiteral("TB_IMAPMailFolders"));
        w.WriteInteger(shape.LineCount);
        // Two lines, each closed by a line break. The last break ends the second line and opens no
        // third one, which is why the matching count is 2.
        w.WriteText(QStringLiteral("/p/ImapMail/x/INBOX\r\n$Account$account2\r\n"));
    }
    return w.Data();
}

// The file is closed when the function returns, so a caller can load it at once. A failed check in
// here marks the test as failed but leaves just this helper; the calling test goes on.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

} // namespace

class TestParameterFile : public QObject
{
    Q_OBJECT

private slots:
    void roundTripKeepsEverySetting();
    void textsChooseTheirTag_data();
    void textsChooseTheirTag();
    void integersTakeTheSmallestTag();
    void extensionIsAppended_data();
    void extensionIsAppended();
    void savedFileIsForItsOwnerOnly();
    void savingMakesMissingFolders();
    void readableShapes_data();
    void readableShapes();
    void damagedFilesAreRefused_data();
    void damagedFilesAreRefused();
    void missingAndUnreadableFiles();
    void indexOfSelectionIsExact();
    void startDelay_data();
    void startDelay();
};

// Saves with one object and loads with a fresh one, so that nothing can pass by staying in memory.
// The saved bytes are then taken apart to test the stores chosen whole, the last part of the
// format.
void TestParameterFile::roundTripKeepsEverySetting()
{
    QTemporaryDir dir;
    TBasicBackupInfo info;
    info.ProfileID = QStringLiteral("Profile1");
    info.BackupFileName = QStringLiteral("Nightly");
    info.BackupFolder = QStringLiteral("/srv/backups/");
    // Letters and a dash outside ASCII show that the text encoding loses nothing.
    info.Comment = QStringLiteral("Wöchentlich – für Anna");
    info.Encrypt = true;
    // The blanks at both ends are part of the password: a reader that trimmed it would make the
    // backup impossible to open.
    info.Password = QStringLiteral("  pass word ");
    TBoolArray flags(kCategories, false);
    // First, middle and last positions: a shift by one or a lost last flag would show.
    flags[2] = flags[10] = flags[23] = true;
    // The selections are not in the order of their category indexes (2, then 0), and the second
    // one has no lines. Both the order and the empty list have to survive.
    TFileSelections selections{
        {2,
         QStringLiteral("TB_IMAPMailFolders"),
         2,
         {QStringLiteral("/p/ImapMail/x/INBOX"), QStringLiteral("$Account$account2")}},
        {0, QStringLiteral("TB_LocalMailFolders"), 0, {}},
    };
    // Keyed by category index, not by the position of the selection. Category 0 has a selection
    // but no entry here.
    const TWholeStores whole{{2, {QStringLiteral("server3"), QStringLiteral("server4")}}};

    TParameterFile written(kCategories);
    written.SaveToFile(dir.filePath(QStringLiteral("job")), info, selections, flags, whole);
    // The object takes over the name really written, with the extension, so the load below can use
    // it as it is.
    QCOMPARE(written.FileName, dir.filePath(QStringLiteral("job.kvp")));

    TParameterFile read(kCategories);
    QVERIFY(read.LoadFromFile(written.FileName));
    QCOMPARE(read.LoadResult, uint8_t(plrLoaded));
    QCOMPARE(read.FormatVersion.ToString(), QStringLiteral("1.5.0.0"));
    QCOMPARE(read.BackupAppID, QStringLiteral("KVB"));
    QCOMPARE(read.SourceAppID, QStringLiteral("Thunderbird"));
    QCOMPARE(read.ProgramVersion, TParameterFileOrigin::Current().ProgramVersion);
    QCOMPARE(read.BackupInfo.ProfileID, info.ProfileID);
    QCOMPARE(read.BackupInfo.BackupFileName, info.BackupFileName);
    QCOMPARE(read.BackupInfo.BackupFolder, info.BackupFolder);
    QCOMPARE(read.BackupInfo.Comment, info.Comment);
    QCOMPARE(read.BackupInfo.Encrypt, true);
    QCOMPARE(read.BackupInfo.Password, info.Password);
    QCOMPARE(read.CategoryFlags, flags);
    QCOMPARE(read.FileSelections.size(), 2);
    QCOMPARE(read.FileSelections[0].CategoryIndex, 2);
    QCOMPARE(read.FileSelections[0].LineCount, 2);
    QCOMPARE(read.FileSelections[0].Lines, selections[0].Lines);
    QCOMPARE(read.FileSelections[1].Lines, QStringList());
    QCOMPARE(read.WholeStores, whole);

    // The stores chosen whole come after everything an older reader reads: without them the
    // file is complete, with the same selections.
    TTaggedWriter trailer;
    // One text for each selection, in the order of the selections: the count is 2, the first text
    // holds the stores of category 2 and the second is empty because category 0 has none.
    trailer.WriteInteger(2);
    trailer.WriteText(QStringLiteral("server3\r\nserver4"));
    trailer.WriteText(QString());
    const QByteArray bytes = written.ToBytes();
    // Has to hold before the bytes are chopped below: it proves that cutting off the trailer's
    // length removes the trailer and nothing else.
    QVERIFY(bytes.endsWith(trailer.Data()));
    TParameterFile older(kCategories);
    QVERIFY(older.LoadFromBytes(bytes.chopped(trailer.Data().size())));
    QCOMPARE(older.FileSelections[0].Lines, selections[0].Lines);
    QVERIFY(older.WholeStores.isEmpty());

    // Empty lines name no store: they are dropped when read, so that the file reads the same
    // after it is saved again.
    TTaggedWriter blanks;
    blanks.WriteInteger(2);
    // Blank lines before and after the one name: of the four line breaks just the one behind
    // server3 closes a line with text.
    blanks.WriteText(QStringLiteral("\r\nserver3\r\n\r\n"));
    // A text of nothing but a blank line leaves no store, so category 0 gets no entry in the map,
    // not an entry with an empty list.
    blanks.WriteText(QStringLiteral("\r\n"));
    TParameterFile withBlanks(kCategories);
    QVERIFY(withBlanks.LoadFromBytes(bytes.chopped(trailer.Data().size()) + blanks.Data()));
    const TWholeStores withoutBlanks{{2, {QStringLiteral("server3")}}};
    QCOMPARE(withBlanks.WholeStores, withoutBlanks);
    TParameterFile again(kCategories);
    QVERIFY(again.LoadFromBytes(withBlanks.ToBytes()));
    QCOMPARE(again.WholeStores, withoutBlanks);
}

// The expected tags fit the shorter encoding. The umlaut word takes 7 bytes in UTF-8 and 10 in
// UTF-16; the three CJK characters take 9 and 6. The empty text needs none either way and goes to
// UTF-16.
void TestParameterFile::textsChooseTheirTag_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("tag");
    QTest::newRow("ascii") << QStringLiteral("Nightly") << int(tvUtf8Text);
    QTest::newRow("umlauts") << QStringLiteral("Grüße") << int(tvUtf8Text);
    QTest::newRow("cjk") << QStringLiteral("日本語") << int(tvUtf16Text);
    QTest::newRow("empty") << QString() << int(tvUtf16Text);
}

void TestParameterFile::textsChooseTheirTag()
{
    QFETCH(QString, text);
    QFETCH(int, tag);
    TTaggedWriter writer;
    writer.WriteText(text);
    // The tag is the first byte of a value. The cast through uint8_t keeps a tag of 128 or more
    // from turning negative where char is signed.
    QCOMPARE(int(uint8_t(writer.Data().at(0))), tag);
    TTaggedReader reader(writer.Data());
    QCOMPARE(reader.ReadText(), text);
    QVERIFY(reader.AtEnd());
}

void TestParameterFile::integersTakeTheSmallestTag()
{
    TTaggedWriter writer;
    // Pairs on both sides of each limit: 127 still fits one byte and 128 does not, 32767 fits two
    // and 32768 does not. The smallest int is written as a subtraction because 2147483648 is no
    // int literal, and the list needs one type throughout.
    for (int value : {-128, 127, 128, -32768, 32767, 32768, -2147483647 - 1})
        writer.WriteInteger(value);
    const QByteArray data = writer.Data();
    // One tag byte plus 1, 2 or 4 bytes of value, 20 in all. The values therefore start at 0, 2,
    // 4, 7, 10, 13 and 18, and the offsets checked below are the first value of each size.
    QCOMPARE(data.size(), 2 + 2 + 3 + 3 + 3 + 5 + 5);
    QCOMPARE(int(data.at(0)), int(tvInt8));
    QCOMPARE(int(data.at(4)), int(tvInt16));
    QCOMPARE(int(data.at(13)), int(tvInt32));
    TTaggedReader reader(data);
    for (int value : {-128, 127, 128, -32768, 32767, 32768, -2147483647 - 1})
        QCOMPARE(reader.ReadInteger(), value);

    // The ANSI forms of older writers are read, and a wrong tag leaves the position alone.
    QByteArray ansi("\x06\x03"
                    "abc"
                    "\x0c\x02\x00\x00\x00"
                    "de",
                    12);
    // The first text has a length of one byte, the second one of four bytes with the lowest first.
    // The size 12 is passed along because the zero bytes would otherwise end the literal early,
    // and the literal is split so that the letters are not read as more hex digits.
    TTaggedReader old(ansi);
    // The failed read must not consume the tag: the same value is read as a text right after,
    // which is what makes testing for an optional value possible.
    QVERIFY_THROWS_EXCEPTION(ETaggedValueError, old.ReadInteger());
    QCOMPARE(old.Position(), 0);
    QCOMPARE(old.ReadText(), QStringLiteral("abc"));
    QCOMPARE(old.ReadText(), QStringLiteral("de"));
}

void TestParameterFile::extensionIsAppended_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "jobs/nightly"
                                  << "jobs/nightly.kvp";
    QTest::newRow("other extension") << "x.txt"
                                     << "x.txt.kvp";
    QTest::newRow("kept") << "a.kvp"
                          << "a.kvp";
    // The comparison is exact: an extension in capitals does not count and gets the lower-case one
    // behind it.
    QTest::newRow("other case") << "a.KVP"
                                << "a.KVP.kvp";
    // The dot belongs to the folder, so it must not be taken for the start of an extension of the
    // file.
    QTest::newRow("dot in folder") << "v1.2/job"
                                   << "v1.2/job.kvp";
}

void TestParameterFile::extensionIsAppended()
{
    QFETCH(QString, given);
    QFETCH(QString, written);
    QCOMPARE(TParameterFile::WithParameterExtension(given), written);
}

// The file holds the password, so group and others must have no access to it, even when the file
// it replaces let them read.
void TestParameterFile::savedFileIsForItsOwnerOnly()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.kvp"));
    WriteFile(path, "old");
    // Readable for everyone beforehand: writing into the existing file would keep these rights, so
    // a new file alone would not test this.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::ReadOther);
    TParameterFile file(kCategories);
    TBasicBackupInfo info;
    info.Password = QStringLiteral("secret");
    file.SaveToFile(path, info, {}, TBoolArray(kCategories, true));
    QCOMPARE(QFile::permissions(path) & (QFileDevice::ReadGroup | QFileDevice::ReadOther |
                                         QFileDevice::WriteGroup | QFileDevice::WriteOther),
             QFileDevice::Permissions());
    TParameterFile read(kCategories);
    QVERIFY(read.LoadFromFile(path));
    QCOMPARE(read.BackupInfo.Password, QStringLiteral("secret"));
    // Saving leaves no second visible file behind, such as a half-written one beside the target.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("job.kvp")});
}

void TestParameterFile::savingMakesMissingFolders()
{
    QTemporaryDir dir;
    TParameterFile file(kCategories);
    // Two levels are missing, Jobs and deep, and the extension is still added to the last part of
    // the path.
    file.SaveToFile(dir.filePath(QStringLiteral("Jobs/deep/nightly")), {}, {},
                    TBoolArray(kCategories, false));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Jobs/deep/nightly.kvp"))));

    // A folder that cannot be made is a failure raised to the caller.
    WriteFile(dir.filePath(QStringLiteral("blocker")), "file");
    QVERIFY_THROWS_EXCEPTION(EParameterFileError,
                             file.SaveToFile(dir.filePath(QStringLiteral("blocker/job")), {}, {},
                                             TBoolArray(kCategories, false)));
}

void TestParameterFile::readableShapes_data()
{
    QTest::addColumn<FileShape>("shape");
    QTest::newRow("current") << FileShape{};
    // Keeps the current format version, so the version cannot tell the reader that value 12 is
    // absent.
    FileShape noExtra;
    noExtra.WithExtraText = false;
    QTest::newRow("without value 12") << noExtra;
    FileShape older;
    older.FormatVersion = QStringLiteral("1.4.0.0");
    older.WithValue5 = false;
    older.WithExtraText = false;
    QTest::newRow("format 1.4 without value 5") << older;
    // Value 5 is missing on both sides of 1.5. A reader that demanded it from 1.5 upwards would
    // pass the 1.4 row and fail here.
    FileShape newer;
    newer.FormatVersion = QStringLiteral("1.6.0.0");
    newer.WithValue5 = false;
    QTest::newRow("format 1.6 without value 5") << newer;
}

void TestParameterFile::readableShapes()
{
    QFETCH(FileShape, shape);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.kvp"));
    WriteFile(path, WriteShape(shape));
    TParameterFile file(kCategories);
    QVERIFY(file.LoadFromFile(path));
    QCOMPARE(file.FormatVersion.ToString(), shape.FormatVersion);
    QCOMPARE(file.BackupInfo.Password, QStringLiteral("secret"));
    // Reads as empty in both cases, whether the text was written empty or left out.
    QCOMPARE(file.BackupInfo.ExtraText, QString());
    QCOMPARE(file.CategoryFlags.size(), kCategories);
    QCOMPARE(file.CategoryFlags.count(true), 8);
    QCOMPARE(file.FileSelections.size(), 1);
    // An empty last line here would mean that the closing line break had been counted as a line.
    QCOMPARE(file.FileSelections[0].Lines.last(), QStringLiteral("$Account$account2"));
}

void TestParameterFile::damagedFilesAreRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    FileShape shape;
    shape.FlagCount = 23;
    QTest::newRow("23 categories") << WriteShape(shape);
    shape = {};
    // All 25 selections are really in the file and have a valid index, so the refusal comes from
    // the count being above 24 and not from data running out.
    shape.SelectionCount = 25;
    QTest::newRow("more selections than categories") << WriteShape(shape);
    shape = {};
    // One past the last valid index, 23.
    shape.CategoryIndex = 24;
    QTest::newRow("category index outside") << WriteShape(shape);
    shape = {};
    shape.CategoryIndex = -1;
    QTest::newRow("negative category index") << WriteShape(shape);
    shape = {};
    // The text holds two lines, so the stated count is one too high.
    shape.LineCount = 3;
    QTest::newRow("line count differs") << WriteShape(shape);
    // The cut falls inside the last text, whose stated length then reaches past the end of the
    // data.
    QTest::newRow("cut short") << WriteShape({}).chopped(5);
    TTaggedWriter wholeStores;
    wholeStores.WriteInteger(2); // the shape has one selection
    wholeStores.WriteText(QStringLiteral("server1"));
    wholeStores.WriteText(QStringLiteral("server2"));
    QTest::newRow("whole stores for more selections") << WriteShape({}) + wholeStores.Data();
    TTaggedWriter oneStore;
    // The count is right for one selection; the store name after it loses its last two bytes. A
    // trailer may be absent, but one that has begun must be complete.
    oneStore.WriteInteger(1);
    oneStore.WriteText(QStringLiteral("server1"));
    QTest::newRow("whole stores cut short") << WriteShape({}) + oneStore.Data().chopped(2);
    QTest::newRow("empty") << QByteArray();
    QByteArray huge = WriteShape({});
    huge[1] = char(0xff); // the first text claims four gigabytes
    QTest::newRow("length past the end") << huge;
    // Read no further than the limit, whatever it holds after it.
    QTest::newRow("larger than any parameter file")
        << WriteShape({}) + QByteArray(kParameterFileMaxBytes, '\0');
}

// Each row has to give the same outcome: false, the same result code and one message that names
// the file, so that a user can tell which job is broken.
void TestParameterFile::damagedFilesAreRefused()
{
    QFETCH(QByteArray, data);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("job.kvp"));
    WriteFile(path, data);
    // Must exist before the load: it collects the messages without being handed to the reader.
    ScriptedMessageService messages;
    // The message speaks of the automatic backup itself: it is not wrapped into another one.
    TJobReporter automatic(true);
    TParameterFile file(kCategories);
    QVERIFY(!file.LoadFromFile(path, &automatic));
    QCOMPARE(file.LoadResult, uint8_t(plrInvalidStructure));
    QCOMPARE(messages.shownIds(), QList<uint16_t>{10273});
    QVERIFY(messages.lastRequest().Text.contains(path));
}

void TestParameterFile::missingAndUnreadableFiles()
{
    QTemporaryDir dir;
    ScriptedMessageService messages;
    TJobReporter automatic(true);
    TParameterFile file(kCategories);
    QVERIFY(!file.LoadFromFile(dir.filePath(QStringLiteral("none.kvp")), &automatic));
    QCOMPARE(file.LoadResult, uint8_t(plrNotFound));
    // Without a reporter the failure is told by the return value alone, so the list below still
    // has a single id after two failed loads.
    QVERIFY(!file.LoadFromFile(dir.filePath(QStringLiteral("none.kvp"))));
    QCOMPARE(messages.shownIds(), QList<uint16_t>{10274});

    const QString locked = dir.filePath(QStringLiteral("locked.kvp"));
    WriteFile(locked, WriteShape({}));
    QFile::setPermissions(locked, QFileDevice::Permissions());
    // Root opens the file in spite of its empty permissions, and the case cannot be produced then.
    if (QFile(locked).open(QIODevice::ReadOnly))
        QSKIP("running with rights that read any file");
    QVERIFY(!file.LoadFromFile(locked, &automatic));
    QCOMPARE(file.LoadResult, uint8_t(plrCannotOpen));
    // The ids pile up over the whole test: the first is the missing file from above. The outer
    // parentheses keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(messages.shownIds(), (QList<uint16_t>{10274, 10275}));
}

// Of two selections with the same id the first counts, here index 1. The case has to match, and an
// empty id finds nothing.
void TestParameterFile::indexOfSelectionIsExact()
{
    TParameterFile file(kCategories);
    file.FileSelections = {{0, QStringLiteral("TB_LocalMailFolders"), 0, {}},
                           {2, QStringLiteral("TB_IMAPMailFolders"), 0, {}},
                           {3, QStringLiteral("TB_IMAPMailFolders"), 0, {}}};
    QCOMPARE(file.IndexOfSelection(QStringLiteral("TB_IMAPMailFolders")), 1);
    QCOMPARE(file.IndexOfSelection(QStringLiteral("tb_imapmailfolders")), -1);
    QCOMPARE(file.IndexOfSelection(QString()), -1);
}

// Text that is no usable number falls back to 10 seconds, while no argument means no delay. A
// fraction is cut, not rounded up, and a negative number becomes 0. The last row is a valid number
// but far above the largest int, 2147483647, so it gets the fallback too.
void TestParameterFile::startDelay_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("seconds");
    QTest::newRow("none") << "" << 0;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("thirty") << "30" << 30;
    QTest::newRow("blanks around") << " 30 " << 30;
    QTest::newRow("not a number") << "x" << 10;
    QTest::newRow("fraction") << "2.5" << 2;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("beyond an int") << "1e12" << 10;
}

void TestParameterFile::startDelay()
{
    QFETCH(QString, argument);
    QFETCH(int, seconds);
    QCOMPARE(StartDelaySeconds(argument), seconds);
}

QTEST_GUILESS_MAIN(TestParameterFile)
#include "TestParameterFile.moc"
