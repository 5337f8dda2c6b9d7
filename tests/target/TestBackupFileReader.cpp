/*
 * Runs backup files through TKavorenFileReader and checks what it makes of them: the state, the
 * recorded details, the profile, the password handling and the rewriting of the stored
 * information. Most tests follow one path: an information text is built with TFileInfoIni, written
 * as the archive comment of a small ZIP file, opened with Open(), and the reader's public fields
 * are compared with what went in. Other inputs are damaged by hand or made by command line tools,
 * and a test is skipped where its tool is not installed. The tests share one temporary folder,
 * apart from those that make their own, so file names must not clash. Passwords are set after
 * Open(), because opening a file resets them.
 */
#include "categories/BackupCategory.h"
#include "common/WindowsVersion.h"
#include "format/ArchiveCommentWriter.h"
#include "format/FileInfoIni.h"
#include "target/KavorenFileReader.h"
#include "target/ThunderbirdApplication.h"
#include "util/ScratchEnvironment.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <sys/wait.h>
#include <unistd.h>

namespace {

// One entry of a test archive. WriteBackup adds entries in list order, so the position in the list
// is also the entry's index in the archive.
struct BackupEntry
{
    QString Name;
    QByteArray Data;
    QString Comment;
};

// Makes bytes that do not compress, from a linear congruential generator with a fixed seed, so two
// calls with the same size give equal data; saveInfosWithoutAnOpenFile relies on that. The
// unsigned arithmetic wraps at 32 bits by definition. The top byte is used because the low bits of
// such a generator repeat after a short period. The first step gives x = 1749903380, whose top
// byte is 0x68.
QByteArray Incompressible(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 4711;
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = char(x >> 24);
    }
    return data;
}

// Builds the information text that is stored as the comment of a single entry. A reader gets it
// back through the entry's Infos(), where the CategoryID says which category the entry belongs to.
QString EntryComment(const QString& category, const QString& original)
{
    TFileInfoIni infos;
    infos.WriteString("BasicInfos", "CategoryID", category, true);
    infos.WriteString("BasicInfos", "OriginalFilename", original, true);
    return infos.SaveToText();
}

// The information a backup of the current format carries.
QString CurrentInfos(const QString& password = {})
{
    TFileInfoIni infos;
    infos.WriteString("BasicInfos", "SourceAppName", "Thunderbird", true);
    infos.WriteString("BasicInfos", "SourceAppID", "Thunderbird", true);
    infos.WriteVersion("BasicInfos", "SourceAppVersion", TVersion(115, 3, 2, 0), true);
    // This key decides the format: the olderFormat test has a text with other details but without
    // this version, and the reader is expected to treat that archive as an old one.
    infos.WriteVersion("BasicInfos", "BackupAppVersion", TVersion(3, 1, 0, 12), true);
    infos.WriteString("BasicInfos", "BackupAppID", "KVB", true);
    infos.WriteString("BasicInfos", "WindowsVersion", "wvLinux", true);
    infos.WriteDate("BasicInfos", "BackupDate", true,
                    QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)));
    // Quotes, a line break and a backslash are characters the information text uses itself or
    // might escape. Tests compare this value after reading, so writing and parsing must undo each
    // other exactly.
    infos.WriteString("BasicInfos", "UserComment", "Before the move \"home\"\r\nC:\\mail", true);
    // With an empty password the key is left out altogether instead of being written with an empty
    // value, so the default text records no password at all.
    if (!password.isEmpty())
        infos.WriteString("BasicInfos", "Password", password, true);
    infos.WriteString("SourceProfileInfos", "Name", "default-esr", true);
    infos.WriteString("SourceProfileInfos", "ID", "Profile0", true);
    infos.WriteString("SourceProfileInfos", "StoreRoot", "/home/u/.thunderbird/x.default-esr/",
                      true);
    infos.WriteBool("SourceProfileInfos", "IsDefault", true, true);
    return infos.SaveToText();
}

// The third entry matters by its size and its place. Its 3 MiB let a save report progress several
// times and let deathWhileSavingKeepsTheBackup stop in the middle of the copy, and
// saveInfosChangesOnlyTheComment extracts it by index 2. New entries therefore belong at the end.
QList<BackupEntry> SomeEntries()
{
    return {
        {"PrefsData/prefs.js", "user_pref(\"mail.root.none\", \"x\");\r\n",
         EntryComment("TB_Settings", "/home/u/.thunderbird/x/prefs.js")},
        {"Signaturefiles/sig.txt", "-- \r\nU\r\n",
         EntryComment("TB_Signatures", "/home/u/sig.txt")},
        {"Security/big.bin", Incompressible(3 * 1024 * 1024), {}},
    };
}

// Writes a complete archive. Encryption is set before the first entry is added, and Close() comes
// last, after the archive comment. With empty infos no comment is set, which is how the tests get
// an archive without any recorded details.
void WriteBackup(const QString& path, const QString& infos, const QList<BackupEntry>& entries,
                 TZipEncryption encryption = TZipEncryption::None)
{
    TZipWriter writer;
    writer.Create(path);
    writer.SetCompressionLevel(0);
    if (encryption != TZipEncryption::None)
        writer.SetEncryption(encryption, "SECRET");
    for (const BackupEntry& e : entries)
        writer.AddData(e.Data, e.Name, e.Comment);
    if (!infos.isEmpty())
        writer.SetArchiveComment(infos.toUtf8());
    writer.Close();
}

// A file that cannot be opened gives the same empty result as an empty file.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Opening with WriteOnly replaces earlier content, so data rows may reuse a name. QFile closes and
// flushes at the end of the scope, which makes the file complete for the next reader. A failing
// macro normally returns from this helper only, and the calling test runs on with the failure
// recorded.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

// Runs a command line tool in dir, without a shell, so arguments need no quoting. True means that
// it started, ended normally and returned exit code 0. The input goes to its standard input; the
// output, if asked for, is collected after the end of the process.
bool RunTool(const QString& dir, const QString& program, const QStringList& args,
             const QByteArray& input = {}, QByteArray* output = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForStarted())
        return false;
    p.write(input);
    // Tools such as zip -z read a comment until the end of their input. Without closing the
    // channel they would go on waiting for more.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    if (output)
        *output = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Sets the time a reader may fall back to as the backup date. ReadWrite is needed because
// WriteOnly would empty the file. Call it after the last write, since writing sets a new time.
void SetModified(const QString& path, const QDateTime& when)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// A reader whose profile cannot be built, as when a category fails on a damaged backup.
class TFailingReader final : public TKavorenFileReader
{
public:
    // Open() calls this virtual method once the archive itself has been read, so the exception
    // arises at a point where the reader already holds data that it has to drop again.
    void CreateBackupProfile() override { throw std::runtime_error("category failed"); }
};

} // namespace

class TestBackupFileReader : public QObject
{
    Q_OBJECT

    ScratchEnvironment m_env;
    // Lives as long as the test object, so files of one test are still there when the next one
    // runs. Tests that list this folder filter by their own file name for that reason.
    QTemporaryDir m_dir;

    QString Path(const QString& name) const { return m_dir.filePath(name); }

private slots:
    void statesOfFilesThatAreNoBackup_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // "-" makes no file
        QTest::addColumn<int>("state");
        QTest::newRow("missing") << "missing.kvb" << QByteArray("-") << int(bfsFileNotFound);
        // The content "/" makes the test create a folder of that name. A folder is expected to
        // count as a file that was not found, not as an unreadable archive.
        QTest::newRow("a folder") << "folder.kvb" << QByteArray("/") << int(bfsFileNotFound);
        QTest::newRow("empty file") << "empty.kvb" << QByteArray() << int(bfsNotAnArchive);
        QTest::newRow("garbage") << "garbage.kvb" << Incompressible(5000) << int(bfsNotAnArchive);
        QTest::newRow("text") << "text.kvb" << QByteArray("[BasicInfos]\r\n").repeated(50)
                              << int(bfsNotAnArchive);
        // An end record that promises nine entries of a directory that is not there.
        QByteArray endOnly("PK\x05\x06", 4);
        // An end record has 22 bytes: the 4 of the signature and these 18. Offsets 8 and 10 hold
        // the low bytes of the two entry counts, for this disk and in total. Everything else stays
        // zero, including the comment length, so the record ends exactly with the file.
        endOnly += QByteArray(18, '\0');
        endOnly[8] = 9;
        endOnly[10] = 9;
        QTest::newRow("end record only") << "end.kvb" << endOnly << int(bfsNotAnArchive);
    }
    void statesOfFilesThatAreNoBackup()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(int, state);
        if (content == "/")
            QVERIFY(QDir().mkpath(Path(name)));
        else if (content != "-")
            WriteFile(Path(name), content);
        TKavorenFileReader reader;
        // A new reader has its own state for "nothing opened". Open() both returns the result and
        // keeps it in State, and a failed one leaves neither a structure nor a profile.
        QCOMPARE(int(reader.State), int(bfsNothingOpened));
        QCOMPARE(int(reader.Open(Path(name))), state);
        QCOMPARE(int(reader.State), state);
        QVERIFY(!reader.Structure);
        QVERIFY(!reader.Profile);
    }

    void truncatedBackups_data()
    {
        QTest::addColumn<int>("keepPercent");
        // 0 gives an empty file. Even 99 is a real loss: of a file of just over 3 MiB about 31 KB
        // are cut off, more than the comment, the end record and the directory take up, so the end
        // lies inside the data of big.bin.
        for (int percent : {0, 10, 50, 90, 99})
            QTest::addRow("%d%% kept", percent) << percent;
    }
    void truncatedBackups()
    {
        QFETCH(int, keepPercent);
        const QString whole = Path("whole.kvb");
        WriteBackup(whole, CurrentInfos(), SomeEntries());
        const QByteArray bytes = ReadFile(whole);
        const QString cut = Path(QString("cut%1.kvb").arg(keepPercent));
        // The multiplication comes first because keepPercent / 100 alone would be 0 in integer
        // arithmetic for each of these rows.
        WriteFile(cut, bytes.left(bytes.size() * keepPercent / 100));
        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(cut)), int(bfsNotAnArchive));
    }

    // Each detail that CurrentInfos wrote must come back in its own field and type: versions as
    // TVersion, the system name as an enumeration value, the date as QDateTime. No password was
    // recorded and no entry is encrypted, so the backup is not protected.
    void currentFormat()
    {
        const QString path = Path("current.kvb");
        WriteBackup(path, CurrentInfos(), SomeEntries());
        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(path)), int(bfsOpened));
        QCOMPARE(reader.FileName, path);
        QVERIFY(!reader.IsOldFormat);
        QCOMPARE(reader.SourceAppName, QString("Thunderbird"));
        QCOMPARE(reader.SourceAppVersion, TVersion(115, 3, 2, 0));
        QCOMPARE(reader.BackupAppVersion, TVersion(3, 1, 0, 12));
        QCOMPARE(reader.BackupAppID, QString("KVB"));
        QCOMPARE(int(reader.WindowsVersion), int(wvLinux));
        QCOMPARE(reader.BackupDate, QDateTime(QDate(2026, 3, 14), QTime(15, 9, 26)));
        QCOMPARE(reader.UserComment, QString("Before the move \"home\"\r\nC:\\mail"));
        QCOMPARE(reader.ProfileName, QString("default-esr"));
        QCOMPARE(reader.ProfileID, QString("Profile0"));
        QCOMPARE(reader.StoreRoot, QString("/home/u/.thunderbird/x.default-esr/"));
        QVERIFY(reader.ProfileIsDefault);
        QVERIFY(!reader.IsProtected);
        QVERIFY(reader.StoredPassword.isEmpty());

        // The profile recorded in the backup, with its categories over this archive.
        QVERIFY(reader.Profile);
        // The two casts tell the profile classes apart: a current backup must not get the class
        // that olderFormat expects, but must still be a Thunderbird profile.
        QVERIFY(!dynamic_cast<TThunderbirdProfileVx*>(reader.Profile.get()));
        QVERIFY(dynamic_cast<TThunderbirdProfile*>(reader.Profile.get()));
        const TAppProfile& profile = *reader.Profile;
        QVERIFY(profile.FromBackup);
        QVERIFY(profile.IsInstalled);
        QVERIFY(profile.IsDefault);
        // The path stays empty although a StoreRoot was recorded, because the data of this profile
        // lies in the archive and not in a folder.
        QVERIFY(profile.ProfilePath.isEmpty());
        QCOMPARE(profile.ProfileName, QString("default-esr"));
        QCOMPARE(profile.AppVersion, TVersion(115, 3, 2, 0));
        // The profile points back to the reader and to the very structure object the reader owns.
        // It must not be used after the reader is gone or has opened another file.
        QCOMPARE(profile.BackupFileReader, &reader);
        QCOMPARE(profile.BackupStructure, reader.Structure.get());
        QCOMPARE(profile.CategoryCount, kThunderbirdCategoryCount);
        for (int i = 0; i < profile.CategoryCount; ++i)
            QVERIFY2(profile.GetCategory(i), qPrintable(QString("category %1").arg(i)));

        QVERIFY(reader.Structure->FileExists("Signaturefiles/sig.txt"));
        // A name in other letters is another entry.
        QVERIFY(!reader.Structure->FileExists("signaturefiles/SIG.TXT"));
        QCOMPARE(reader.Structure->FindEntry("PrefsData/prefs.js")
                     ->Infos()
                     ->ReadString("BasicInfos", "CategoryID"),
                 QString("TB_Settings"));
    }

    void olderFormat_data()
    {
        QTest::addColumn<QString>("infos");
        QTest::newRow("no comment") << QString();
        // This text has details but no BackupAppVersion. The reader is expected to ignore
        // "Mozilla", the user comment and the date of 2005, and to take over only the profile name
        // "Standard".
        QTest::newRow("details without a program version")
            << QString("[BasicInfos]\r\n\"UserComment:string\"=\"old\"\r\n"
                       "\"SourceAppName:string\"=\"Mozilla\"\r\n"
                       "\"BackupDate:date\"=\"01.02.2005 10:00:00\"\r\n\r\n\r\n"
                       "[SourceProfileInfos]\r\n\"Name:string\"=\"Standard\"\r\n");
    }
    void olderFormat()
    {
        QFETCH(QString, infos);
        const QString path = Path("old.kvb");
        WriteBackup(path, infos, {{"Mailordner/Inbox", "From x\r\n", {}}});
        const QDateTime written(QDate(2009, 12, 31), QTime(23, 59, 58));
        // Has to follow WriteBackup, whose writing would replace the time. The old format takes
        // its BackupDate from here, in both rows and to the second.
        SetModified(path, written);

        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(path)), int(bfsOpened));
        QVERIFY(reader.IsOldFormat);
        QCOMPARE(reader.BackupAppVersion, TVersion());
        QCOMPARE(reader.SourceAppName, QString("Thunderbird"));
        QCOMPARE(reader.SourceAppID, QString("Thunderbird"));
        QCOMPARE(reader.BackupAppID, QString("KVB"));
        QCOMPARE(reader.BackupDate, written);
        QVERIFY(reader.UserComment.isEmpty());
        QVERIFY(dynamic_cast<TThunderbirdProfileVx*>(reader.Profile.get()));
        QCOMPARE(reader.Profile->ProfileName, infos.isEmpty() ? QString() : QString("Standard"));
    }

    void dateOfABackupWithoutDetails()
    {
        // The neutral reader falls back to the file's time only when nothing was recorded.
        const QString path = Path("nodetails.kvb");
        // The text has no BasicInfos section, so there is neither a program version nor a date,
        // but the archive comment is not empty either.
        WriteBackup(path, "[SourceProfileInfos]\r\n\"Name:string\"=\"p\"\r\n", {{"a", "a", {}}});
        const QDateTime written(QDate(2011, 5, 6), QTime(7, 8, 9));
        SetModified(path, written);
        // Derives from the base class directly, to see its behaviour without the rules
        // TKavorenFileReader adds for old backups. The empty method builds no profile, and Open()
        // is still expected to succeed.
        struct TNeutralReader final : TBackupFileReader
        {
            void CreateBackupProfile() override {}
        } reader;
        QCOMPARE(int(reader.Open(path)), int(bfsOpened));
        QCOMPARE(reader.BackupDate, written);
    }

    // The archive is intact here and only building the profile fails. Open() has to turn the
    // exception into a state and drop what it had read by then: even SourceAppName, which the file
    // does contain, is empty afterwards.
    void failureWhileBuildingIsStateThree()
    {
        const QString path = Path("failing.kvb");
        WriteBackup(path, CurrentInfos(), SomeEntries());
        TFailingReader reader;
        QCOMPARE(int(reader.Open(path)), int(bfsInfosUnreadable));
        QVERIFY(!reader.Structure);
        QVERIFY(!reader.Profile);
        QVERIFY(reader.SourceAppName.isEmpty());
    }

    void protection_data()
    {
        QTest::addColumn<int>("encryption");
        QTest::addColumn<QString>("storedPassword");
        QTest::addColumn<bool>("isProtected");
        QTest::newRow("open") << int(TZipEncryption::None) << QString() << false;
        // Two things make a backup protected: a password in the information text or encrypted
        // entries. This row has only the first, so its data can be read without any password.
        QTest::newRow("password recorded only")
            << int(TZipEncryption::None) << QString("SECRET") << true;
        QTest::newRow("AES entries") << int(TZipEncryption::Aes256) << QString() << true;
        QTest::newRow("PKWARE entries")
            << int(TZipEncryption::TraditionalPkware) << QString() << true;
    }
    void protection()
    {
        QFETCH(int, encryption);
        QFETCH(QString, storedPassword);
        QFETCH(bool, isProtected);
        const QString path = Path("protected.kvb");
        WriteBackup(path, CurrentInfos(storedPassword), SomeEntries(), TZipEncryption(encryption));
        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(path)), int(bfsOpened));
        QCOMPARE(reader.IsProtected, isProtected);
        QCOMPARE(reader.StoredPassword, storedPassword);

        const bool encrypted = TZipEncryption(encryption) != TZipEncryption::None;
        // The entry holds "-- \r\nU\r\n". Reading it as text removes the line ends, keeps the
        // blank after the dashes and adds no empty line at the end.
        const QStringList sig{"-- ", "U"};
        // A password of blanks only is remembered by the reader but not passed on to the
        // structure. The text can then be read exactly if the entries are not encrypted.
        reader.SetPassword("   ");
        QCOMPARE(reader.Password, QString("   "));
        QVERIFY(reader.Structure->Password.isEmpty());
        QCOMPARE(reader.Structure->ReadEntryText("Signaturefiles/sig.txt").isEmpty(), encrypted);

        reader.SetPassword("SECRET");
        // Only an archive with encrypted entries needs the password for its data.
        QCOMPARE(reader.Structure->Password, encrypted ? QString("SECRET") : QString());
        QCOMPARE(reader.Structure->ReadEntryText("Signaturefiles/sig.txt"), sig);
    }

    // One reader opens three paths in turn: an encrypted backup, a missing file and an old, open
    // one. Nothing of an earlier file may show up in a later result.
    void readerIsReused()
    {
        const QString first = Path("first.kvb");
        const QString second = Path("second.kvb");
        WriteBackup(first, CurrentInfos("SECRET"), SomeEntries(), TZipEncryption::Aes256);
        WriteBackup(second, QString(), {{"Mailordner/x", "x", {}}});
        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(first)), int(bfsOpened));
        reader.SetPassword("SECRET");

        // An Open() that fails must also clear the password set by the caller and the one recorded
        // in the first file; otherwise they would be applied to the next backup.
        QCOMPARE(int(reader.Open(Path("gone.kvb"))), int(bfsFileNotFound));
        QVERIFY(!reader.Structure && !reader.Profile);
        QVERIFY(reader.Password.isEmpty() && reader.StoredPassword.isEmpty());
        QVERIFY(!reader.IsProtected);

        QCOMPARE(int(reader.Open(second)), int(bfsOpened));
        QVERIFY(reader.IsOldFormat);
        QVERIFY(!reader.IsProtected);
        QCOMPARE(reader.FileName, second);
        QVERIFY(reader.Structure->FileExists("Mailordner/x"));
        QVERIFY(!reader.Structure->FileExists("PrefsData/prefs.js"));
    }

    void commentsThatAreNotUtf8()
    {
        if (QStandardPaths::findExecutable("zip").isEmpty())
            QSKIP("Info-ZIP zip is not installed (scripts/setup installs it)");
        // Info-ZIP stores comments as the bytes it is given: here Latin-1.
        QTemporaryDir dir;
        WriteFile(dir.filePath("a.txt"), "a");
        // The byte 0xE9 followed by a line feed is not valid UTF-8, so the reader has to fall back
        // to Latin-1, where it is an e with an acute accent. The check below expects the same
        // letter, written as the UTF-8 bytes C3 A9.
        QVERIFY(RunTool(dir.path(), "zip", {"-q", "-c", "latin.zip", "a.txt"}, "caf\xe9\n"));
        // The program version is needed here: without it the archive would count as an old one,
        // and the user comment would not be taken from the text.
        QVERIFY(RunTool(dir.path(), "zip", {"-q", "-z", "latin.zip"},
                        "[BasicInfos]\r\n\"UserComment:string\"=\"M\xfcller\"\r\n"
                        "\"BackupAppVersion:version\"=\"3.0.0.0\"\r\n"));
        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(dir.filePath("latin.zip"))), int(bfsOpened));
        QCOMPARE(reader.UserComment, QString::fromUtf8("M\xc3\xbcller"));
        QCOMPARE(reader.Structure->FindEntry("a.txt")->Comment(), QString::fromUtf8("caf\xc3\xa9"));
    }

    void absurdEntrySize()
    {
        // A directory that claims almost 4 GiB for an entry of a few bytes.
        const QString path = Path("absurd.kvb");
        WriteBackup(path, CurrentInfos(), {{"Signaturefiles/sig.txt", "-- \r\n", {}}});
        QByteArray bytes = ReadFile(path);
        // Finds the first header of the central directory. The entry's own header and data come
        // before it, so its position is greater than 0.
        const qsizetype central = bytes.indexOf(QByteArray("PK\x01\x02", 4));
        QVERIFY(central > 0);
        // Offset 24 of a directory header holds the uncompressed size, lowest byte first, so these
        // bytes mean 0xfffffffe or 4294967294. One more would be 0xffffffff, the ZIP mark for a
        // size kept in a Zip64 field. The entry's local header and data stay as they were.
        bytes.replace(central + 24, 4, QByteArray("\xfe\xff\xff\xff", 4));
        WriteFile(path, bytes);

        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(path)), int(bfsOpened));
        // Opening succeeds and the sums simply repeat the claimed size, which needs a 64-bit type
        // since it exceeds the range of a signed 32-bit number. Only reading the entry shows the
        // contradiction, and it then gives no text.
        QCOMPARE(reader.Structure->TotalSize, qint64(0xfffffffeLL));
        QCOMPARE(reader.Structure->Root->TreeUncompressedSize, reader.Structure->TotalSize);
        QVERIFY(reader.Structure->ReadEntryText("Signaturefiles/sig.txt").isEmpty());
    }

    // --- archives written by other tools -------------------------------------------------------

    void infoZipArchives()
    {
        if (QStandardPaths::findExecutable("zip").isEmpty() ||
            QStandardPaths::findExecutable("zipnote").isEmpty())
            QSKIP("Info-ZIP zip is not installed (scripts/setup installs it)");
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("Signaturefiles")));
        WriteFile(dir.filePath("Signaturefiles/sig.txt"), "-- \r\nU\r\n");
        WriteFile(dir.filePath("Signaturefiles/other.txt"), "other\r\n");
        // zip -c takes one line per entry; zipnote writes the several lines of an information
        // text.
        QVERIFY(RunTool(dir.path(), "zip",
                        {"-q", "-c", "-P", "SECRET", "info.kvb", "Signaturefiles/sig.txt",
                         "Signaturefiles/other.txt"},
                        "first\nsecond\n"));
        // The format of zipnote: a line with "@ " and the name, the comment, then the marker line
        // that ends it. The marker must begin a line of its own, so this depends on the text from
        // EntryComment ending with a line break.
        const QByteArray notes = "@ Signaturefiles/sig.txt\n" +
                                 EntryComment("TB_Signatures", "/home/u/sig.txt").toUtf8() +
                                 "@ (comment above this line)\n@ Signaturefiles/other.txt\n"
                                 "one line\n@ (comment above this line)\n";
        QVERIFY(RunTool(dir.path(), "zipnote", {"-w", "info.kvb"}, notes));
        QVERIFY(RunTool(dir.path(), "zip", {"-q", "-z", "info.kvb"}, CurrentInfos().toUtf8()));

        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(dir.filePath("info.kvb"))), int(bfsOpened));
        QCOMPARE(reader.BackupAppVersion, TVersion(3, 1, 0, 12));
        QCOMPARE(reader.ProfileName, QString("default-esr"));
        QCOMPARE(reader.UserComment, QString("Before the move \"home\"\r\nC:\\mail"));
        // CurrentInfos() recorded no password, so the protection is recognised from the encrypted
        // entries alone.
        QVERIFY(reader.IsProtected);
        const TContentFile* sig = reader.Structure->FindEntry("Signaturefiles/sig.txt");
        QVERIFY(sig && sig->Encrypted);
        QCOMPARE(sig->Infos()->ReadString("BasicInfos", "CategoryID"), QString("TB_Signatures"));
        QCOMPARE(reader.Structure->FindEntry("Signaturefiles/other.txt")->Comment(),
                 QString("one line"));
        reader.SetPassword("SECRET");
        QCOMPARE(reader.Structure->ReadEntryText("Signaturefiles/sig.txt"),
                 QStringList({"-- ", "U"}));
    }

    void sevenZipAesArchive()
    {
        const QString sevenZip = QStandardPaths::findExecutable("7z");
        if (sevenZip.isEmpty())
            QSKIP("7-Zip (7z, package p7zip-full) is not installed");
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("Signaturefiles")));
        WriteFile(dir.filePath("Signaturefiles/sig.txt"), "-- \r\nU\r\n");
        QVERIFY(RunTool(
            dir.path(), sevenZip,
            {"a", "-tzip", "-pSECRET", "-mem=AES256", "aes.zip", "Signaturefiles/sig.txt"}));
        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(dir.filePath("aes.zip"))), int(bfsOpened));
        QVERIFY(reader.IsOldFormat); // 7-Zip wrote no information text
        QVERIFY(reader.IsProtected);
        // Without a password, reading an encrypted entry gives an empty list and no exception. The
        // same call succeeds after SetPassword(), without opening the file again.
        QVERIFY(reader.Structure->ReadEntryText("Signaturefiles/sig.txt").isEmpty());
        reader.SetPassword("SECRET");
        QCOMPARE(reader.Structure->ReadEntryText("Signaturefiles/sig.txt"),
                 QStringList({"-- ", "U"}));
    }

    // --- changing the stored information ------------------------------------------------------

    void saveInfosChangesOnlyTheComment()
    {
        const QString path = Path("save.kvb");
        WriteBackup(path, CurrentInfos(), SomeEntries(), TZipEncryption::Aes256);
        const QDateTime written(QDate(2025, 1, 2), QTime(3, 4, 5));
        SetModified(path, written);
        // Written before backups were made private: the new file is private all the same.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
        const QByteArray before = ReadFile(path);
        // The archive comment is the last part of a ZIP file, so its start follows from the two
        // sizes. The two bytes before it hold its length and change with the comment, which is why
        // the comparison further down stops at commentStart - 2.
        const qsizetype commentStart = before.size() - CurrentInfos().toUtf8().size();

        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(path)), int(bfsOpened));
        reader.SetPassword("SECRET");
        // 17 characters repeated 20 times give 340 characters but 360 bytes in UTF-8, so a length
        // counted in characters would not match the stored comment.
        const QString comment = QString::fromUtf8("Nach dem Umzug \xc3\xbc ").repeated(20);
        // Changes the information in memory only. The file and the reader's UserComment follow
        // when SaveInfos() has succeeded.
        reader.Structure->Infos->WriteString("BasicInfos", "UserComment", comment, true);
        QList<qint64> progress;
        // SaveInfos() calls this with the bytes done and the total; returning false cancels the
        // save. The last call is expected to report the full size of the new file.
        reader.SaveInfos([&](qint64 done, qint64 total) {
            progress << done;
            return done <= total;
        });
        QCOMPARE(reader.UserComment, comment);
        QVERIFY(progress.size() >= 3);
        QCOMPARE(progress.last(), QFileInfo(path).size());
        QCOMPARE(reader.Structure->ArchiveSize, QFileInfo(path).size());
        // The open reader reads the new file at once.
        QCOMPARE(reader.Structure->ReadEntryText("Signaturefiles/sig.txt"),
                 QStringList({"-- ", "U"}));

        // Everything up to the comment's length field is the same, byte for byte.
        const QByteArray after = ReadFile(path);
        QCOMPARE(after.left(commentStart - 2), before.left(commentStart - 2));
        QCOMPARE(QFileInfo(path).lastModified(), written);
        // Qt also reports the rights of the current user, in the bits 0x0F00. The mask removes
        // them, so that the owner, group and other bits remain, and the last two must be empty.
        QCOMPARE(QFileInfo(path).permissions() & 0xF0FF,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Hidden files are listed too, so a temporary file left beside the backup under a name
        // that starts like it would be noticed.
        QCOMPARE(QDir(m_dir.path()).entryList({"save.kvb*"}, QDir::Files | QDir::Hidden),
                 QStringList{"save.kvb"});

        // A second reader starts from the file alone, so these checks cannot pass on values the
        // first one still has in memory. Extracting entry 2 shows that the encrypted data can
        // still be decrypted in full.
        TKavorenFileReader again;
        QCOMPARE(int(again.Open(path)), int(bfsOpened));
        QCOMPARE(again.UserComment, comment);
        QCOMPARE(again.ProfileName, QString("default-esr"));
        again.SetPassword("SECRET");
        TZipReader zip;
        zip.Open(path, true);
        QCOMPARE(zip.ExtractToMemory(2, QString("SECRET")), SomeEntries()[2].Data);
    }

    void saveInfosOfOtherToolsArchives()
    {
        if (QStandardPaths::findExecutable("zip").isEmpty() ||
            QStandardPaths::findExecutable("unzip").isEmpty())
            QSKIP("Info-ZIP zip and unzip are not installed (scripts/setup installs them)");
        QTemporaryDir dir;
        WriteFile(dir.filePath("a.txt"), Incompressible(100000));
        QVERIFY(RunTool(dir.path(), "zip", {"-q", "-c", "-P", "SECRET", "t.kvb", "a.txt"},
                        "entry comment\n"));
        QVERIFY(RunTool(dir.path(), "zip", {"-q", "-z", "t.kvb"}, CurrentInfos().toUtf8()));

        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(dir.filePath("t.kvb"))), int(bfsOpened));
        reader.Structure->Infos->WriteString("BasicInfos", "UserComment", "changed", true);
        reader.SaveInfos();
        // unzip -t decrypts and unpacks the entries and compares their checksums, so a foreign
        // tool confirms that the rewritten archive is intact.
        QVERIFY(RunTool(dir.path(), "unzip", {"-tq", "-P", "SECRET", "t.kvb"}));
        QByteArray listed;
        QVERIFY(RunTool(dir.path(), "unzip", {"-z", "t.kvb"}, {}, &listed));
        QVERIFY(listed.contains("\"UserComment:string\"=\"changed\""));
        QCOMPARE(reader.Structure->FindEntry("a.txt")->Comment(), QString("entry comment"));

        const QString sevenZip = QStandardPaths::findExecutable("7z");
        // A plain return instead of a skip, because the part with Info-ZIP has been checked by now
        // and should count as passed.
        if (sevenZip.isEmpty())
            return;
        QVERIFY(RunTool(dir.path(), sevenZip,
                        {"a", "-tzip", "-pSECRET", "-mem=AES256", "aes.kvb", "a.txt"}));
        QCOMPARE(int(reader.Open(dir.filePath("aes.kvb"))), int(bfsOpened));
        reader.Structure->Infos->WriteString("BasicInfos", "UserComment", "first comment", true);
        reader.SaveInfos();
        QVERIFY(RunTool(dir.path(), sevenZip, {"t", "-pSECRET", "aes.kvb"}));
        QCOMPARE(int(reader.Open(dir.filePath("aes.kvb"))), int(bfsOpened));
        // Read from Infos and not from reader.UserComment: 7-Zip recorded no program version, and
        // for such an old-format archive that field is expected to stay empty. Opening again
        // beforehand makes sure the value comes from the file.
        QCOMPARE(reader.Structure->Infos->ReadString("BasicInfos", "UserComment"),
                 QString("first comment"));
    }

    void saveInfosRefusalsLeaveTheFile_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("comment too long") << "long";
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("bytes after the comment") << "trailing";
        QTest::newRow("folder not writable") << "readonly";
    }
    void saveInfosRefusalsLeaveTheFile()
    {
        QFETCH(QString, how);
        QTemporaryDir dir;
        const QString path = dir.filePath("keep.kvb");
        WriteBackup(path, CurrentInfos(), SomeEntries());
        // Bytes behind the comment do not stop the archive from being opened, but the comment no
        // longer reaches the end of the file, and saving has to refuse that.
        if (how == "trailing") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            f.write("appended by something else");
        }
        const QByteArray before = ReadFile(path);

        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(path)), int(bfsOpened));
        // The length field of a ZIP comment has 16 bits, so 65535 bytes are the most it can
        // describe; 70000 cannot be stored.
        reader.Structure->Infos->WriteString("BasicInfos", "UserComment",
                                             how == "long" ? QString(70000, 'x') : QString("new"),
                                             true);
        // Reading and entering the folder stay allowed, so the open backup can still be read. What
        // is taken away is the right to create or rename files in it.
        if (how == "readonly")
            QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        bool failed = false;
        try {
            reader.SaveInfos([&](qint64, qint64) { return how != "cancel"; });
        } catch (const EZipError& e) {
            failed = true;
            // Being cancelled arrives as the same exception type as a real error. IsCancelled() is
            // what tells them apart, and it must be true in that row only.
            QCOMPARE(e.IsCancelled(), how == "cancel");
        }
        // Comes before the checks, since a failing check leaves the function at once and the
        // temporary folder could then not be removed.
        QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
        // Permission bits do not hold root back, so the save may have succeeded and the checks
        // below would not apply.
        if (how == "readonly" && getuid() == 0)
            QSKIP("root writes into a read-only folder");
        QVERIFY(failed);
        QCOMPARE(ReadFile(path), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.kvb"});
        // The reader still works on the unchanged file.
        QCOMPARE(reader.UserComment, QString("Before the move \"home\"\r\nC:\\mail"));
        QCOMPARE(reader.Structure->ReadEntryText("Signaturefiles/sig.txt"),
                 QStringList({"-- ", "U"}));
    }

    // A file with several end records (this one came from fuzzing): once its comment changed,
    // libzip read it through another, so the new comment was lost though the save succeeded.
    void saveInfosRefusedWhereTheCommentWouldNotReadBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("crafted.kvb");
        QVERIFY(QFile::copy(QStringLiteral(KAVOREN_TEST_DATA) +
                                "/format/fuzz-found/zip/comment-moves-to-another-end-record.zip",
                            path));
        // QFile::copy takes over the permissions of the source file. Setting them here makes the
        // test independent of how the test data was installed.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QByteArray before = ReadFile(path);
        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(path)), int(bfsOpened));
        reader.Structure->Infos->WriteString("BasicInfos", "UserComment", QString("new"), true);
        try {
            reader.SaveInfos();
            QFAIL("a comment that does not read back was saved");
        } catch (const EZipError& e) {
            // The code by which libzip reports an inconsistent archive. The save must notice this
            // before the original is replaced, so the file is compared byte for byte afterwards.
            QCOMPARE(e.ZipErrorCode(), int(ZIP_ER_INCONS));
        }
        QCOMPARE(ReadFile(path), before);
    }

    // SaveInfos() is expected to do nothing, without an exception, both before the first Open()
    // and after a failed one. The file that was refused must not be touched.
    void saveInfosWithoutAnOpenFile()
    {
        const QString path = Path("never.kvb");
        WriteFile(path, Incompressible(100));
        TKavorenFileReader reader;
        reader.SaveInfos(); // nothing opened yet
        QCOMPARE(int(reader.Open(path)), int(bfsNotAnArchive));
        reader.SaveInfos();
        QCOMPARE(ReadFile(path), Incompressible(100));
    }

    void deathWhileSavingKeepsTheBackup()
    {
        const QString path = Path("dies.kvb");
        WriteBackup(path, CurrentInfos(), SomeEntries());
        const QByteArray before = ReadFile(path);
        // The child ends once 1 MiB has been copied. Having more than 2 MiB makes sure that this
        // happens in the middle and not at the end of the copy.
        QVERIFY(before.size() > 2 * 1024 * 1024);

        // The child is a copy of the whole test program. It must leave through _exit() and never
        // return from here, or it would run the remaining tests a second time and remove the
        // shared temporary folder in its destructors.
        const pid_t child = fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            // The process ends in the middle of the copy, without any clean-up.
            ReplaceArchiveComment(path, "[BasicInfos]\r\n", [](qint64 done, qint64) {
                // Exit code 0 means that the process died during the copy as planned. Code 1 below
                // means that the replacement came to its end without reaching this point, and the
                // parent then fails the test.
                if (done >= 1024 * 1024)
                    _exit(0);
                return true;
            });
            _exit(1);
        }
        int status = 0;
        QCOMPARE(waitpid(child, &status, 0), child);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        QCOMPARE(ReadFile(path), before);
        // The child could not remove anything itself, so a partial copy must never have been
        // visible under a name that starts like the backup's.
        QCOMPARE(QDir(m_dir.path()).entryList({"dies.kvb*"}, QDir::Files | QDir::Hidden),
                 QStringList{"dies.kvb"});
        TKavorenFileReader reader;
        QCOMPARE(int(reader.Open(path)), int(bfsOpened));
        QCOMPARE(reader.ProfileName, QString("default-esr"));
    }
};

// Supplies a main() with a QCoreApplication, so no display is needed. The class with Q_OBJECT is
// defined in a .cpp file, so the generated moc code has to be included after it.
QTEST_GUILESS_MAIN(TestBackupFileReader)
#include "TestBackupFileReader.moc"
