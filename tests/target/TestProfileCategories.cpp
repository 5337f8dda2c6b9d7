/*
 * Exercises the Thunderbird category factory by index and the shared category behaviour: listing
 * files, mapping names between profile and archive, accepting a target category and restore
 * folders, and surviving an error while collecting. The list category takes its input from static
 * members, because MakeCategory has already collected the files when it hands the object back.
 * Those statics outlive a test function, so a test sets them before it creates a category. Errors
 * thrown by category calls are turned into text by ErrorText and compared word for word or by
 * their beginning.
 */
#include "categories/BackupCategory.h"
#include "categories/ThunderbirdCategoryFactory.h"
#include "target/ThunderbirdApplication.h"
#include "util/ScratchEnvironment.h"
#include "util/ScriptedMessageService.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// A category over a fixed list of files; optionally fails after collecting the first one.
class TListCategory : public TBackupCategory
{
public:
    // Must be filled before MakeCategory runs, since collecting happens inside that call. The
    // value stays for the next test function, which is why tests without files clear it.
    static inline QStringList NextFiles;
    static inline bool FailWhileCollecting = false;

    void InitCategory() override
    {
        // The three values show up in different results: CategoryID in the mismatch message,
        // CategoryName in file errors and in the warning to the user, ArchiveFolder in front of
        // archive names, as in "Lists/x.txt".
        CategoryID = QStringLiteral("Test_List");
        CategoryName = QStringLiteral("List");
        ArchiveFolder = QStringLiteral("Lists/");
    }
    void CollectBackupFiles() override { Files = NextFiles; }
    void CollectProfileFiles() override
    {
        for (const QString& file : NextFiles) {
            // Append first, then fail: with "/p/a" and "/p/b" the exception leaves exactly "/p/a"
            // in Files, which constructionErrorIsReportedOnce() looks for. With an empty list
            // nothing is thrown, whatever the flag says.
            Files << file;
            if (FailWhileCollecting)
                throw std::runtime_error("disk on fire");
        }
    }
};

// Being derived from TListCategory does not make it an acceptable target for one. The override
// does not call the base version, so only the ID is set here.
class TOtherCategory : public TListCategory
{
public:
    void InitCategory() override { CategoryID = QStringLiteral("Test_Other"); }
};

// Catches EBackupCategoryError only; an exception of another type leaves the helper and fails the
// test.
QString ErrorText(const std::function<void()>& operation)
{
    try {
        operation();
    } catch (const EBackupCategoryError& e) {
        return e.Text();
    }
    // A marker instead of an empty string, so that success can't be confused with an error that
    // has no text.
    return QStringLiteral("<no error>");
}

} // namespace

class TestProfileCategories : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a function with the suffix _data first and then calls the function of the same
    // name once for each row it added.
    void factoryTable_data();
    void factoryTable();
    void factoryIndexOutsideTable();
    void fileOperations();
    void targetCategoryMustMatch();
    void restoreFolders();
    void constructionErrorIsReportedOnce();
};

void TestProfileCategories::factoryTable_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("ids");
    const QString empty = QStringLiteral("DM_EmptyCategory");
    // Positions 5 to 23; the mail folders before them have tests of their own.
    const QStringList current = {"TB_MailTags",
                                 "TB_VirtualFolders",
                                 "TB_Addressbooks",
                                 "TB_AddressHistory",
                                 "Common_WinContacts",
                                 "TB_SignatureFiles",
                                 "TB_Themes",
                                 "TB_LightningCalendars",
                                 "TB_Settings",
                                 "TB_MailViews",
                                 "TB_UISettings",
                                 "TB_Dictionary",
                                 "TB_PasswordFile",
                                 "TB_Spamfilter",
                                 "TB_Certificates",
                                 "Common_FirefoxBookmarks",
                                 "Common_IEFavorites",
                                 "Common_IECookieSettings",
                                 "Common_IESiteSettings"};
    // The list starts at factory index 5, so an index is turned into a position by subtracting 5:
    // index 22 is position 17, "Common_IECookieSettings".
    QStringList older = current;
    // The older format had no mail tags, Windows contacts, themes or registry settings.
    for (int index : {5, 9, 11, 22, 23})
        older[index - 5] = empty;
    QTest::newRow("current") << int(TCategoryFormat::Current) << current;
    QTest::newRow("older") << int(TCategoryFormat::Older) << older;
}

void TestProfileCategories::factoryTable()
{
    QFETCH(int, format);
    QFETCH(QStringList, ids);
    ScratchEnvironment env;
    ScriptedMessageService messages;
    TThunderbirdApplication app;
    // A profile folder without files: every category is there and none has data.
    auto profile = MakeProfile<TThunderbirdProfile>(&app, env.Home() + "p", "Profile0");
    // Both the lookup and the loop depend on the table ending at index 23, which reads ids[18],
    // the last entry. If the factory gets another category, the list in factoryTable_data() must
    // grow with it, or this reads past its end.
    for (int i = 5; i < kThunderbirdCategoryCount; ++i) {
        auto category = CreateThunderbirdCategory(i, profile.get(), TCategoryFormat(format));
        QVERIFY(category != nullptr);
        QCOMPARE(category->Profile, profile.get());
        QCOMPARE(category->CategoryID, ids[i - 5]);
        QVERIFY(!category->CategoryName.isEmpty());
        QVERIFY2(!category->HasData(), qPrintable(category->CategoryID));
        QVERIFY(category->GetFileList().isEmpty());
    }
    QVERIFY(messages.shownIds().isEmpty());
}

void TestProfileCategories::factoryIndexOutsideTable()
{
    // The two nearest indexes outside the table, one on each side. The null profile plays no part,
    // because the index alone has to cause the exception.
    for (int index : {-1, kThunderbirdCategoryCount})
        QVERIFY_THROWS_EXCEPTION(
            std::out_of_range, CreateThunderbirdCategory(index, nullptr, TCategoryFormat::Current));
}

void TestProfileCategories::fileOperations()
{
    TListCategory::NextFiles = {"/home/u/.thunderbird/p/abook.sqlite",
                                "/home/u/.thunderbird/p/sub/x.txt"};
    TListCategory::FailWhileCollecting = false;
    auto category = MakeCategory<TListCategory>(nullptr);
    QVERIFY(category->HasData());
    QVERIFY(category->ContainsFile("/home/u/.thunderbird/p/abook.sqlite"));
    // Names that differ only in case are other files here.
    QVERIFY(!category->ContainsFile("/HOME/u/.Thunderbird/p/ABOOK.sqlite"));
    // The archive name is made of ArchiveFolder and the bare file name; the folder "sub/" is not
    // carried over.
    QCOMPARE(category->GetArchiveFileName("/home/u/.thunderbird/p/sub/x.txt"),
             QString("Lists/x.txt"));

    const QString error = ErrorText([&] { category->GetArchiveFileName("/etc/passwd"); });
    QCOMPARE(error, QString("File does not exist in this Category: \rList != /etc/passwd"));

    // Restore direction: the entry goes below the restore folder as it is named.
    TListCategory::NextFiles = {"Lists/abook.sqlite"};
    ScratchEnvironment env;
    TThunderbirdProfile backupProfile;
    // Has to come before MakeCategory, because the category is expected to know from its profile
    // that it belongs to a backup.
    backupProfile.CreateFromBackup(nullptr, {});
    auto restored = MakeCategory<TListCategory>(&backupProfile);
    QVERIFY(restored->FromBackup);
    restored->SetRestorePath(env.Home());
    QCOMPARE(restored->GetRestoreFileName("Lists/abook.sqlite", {}),
             env.Home() + "Lists/abook.sqlite");
    QVERIFY(ErrorText([&] {
                restored->GetRestoreFileName("Lists/other", {});
            }).startsWith("File does not exist in this Category: "));

    // The file is only recorded and does not exist on disk. FinishRestore() still succeeds, and it
    // empties the record.
    restored->AddRestoredFile(env.Home() + "Lists/abook.sqlite");
    QCOMPARE(restored->RestoredFiles.size(), 1);
    QVERIFY(restored->FinishRestore());
    QVERIFY(restored->RestoredFiles.isEmpty());
}

void TestProfileCategories::targetCategoryMustMatch()
{
    TListCategory::NextFiles.clear();
    auto list = MakeCategory<TListCategory>(nullptr);
    auto sameKind = MakeCategory<TListCategory>(nullptr);
    auto other = MakeCategory<TOtherCategory>(nullptr);

    QCOMPARE(ErrorText([&] { list->SetTargetCategory(other.get()); }),
             QString("Category classes missmatch!\rTest_List <> Test_Other"));
    // A refused target must leave the pointer as it was, here null.
    QVERIFY(list->TargetCategory == nullptr);
    QCOMPARE(ErrorText([&] { list->SetTargetCategory(sameKind.get()); }), QString("<no error>"));
    QCOMPARE(list->TargetCategory, sameKind.get());
}

void TestProfileCategories::restoreFolders()
{
    ScratchEnvironment env;
    TListCategory::NextFiles.clear();
    auto category = MakeCategory<TListCategory>(nullptr);
    const QString missing = env.Home() + "missing";
    QCOMPARE(ErrorText([&] { category->SetRestorePath(missing); }),
             "RestorePath does not exists!\r\r" + missing);
    QCOMPARE(ErrorText([&] { category->SetRestoreTempPath(missing); }),
             QString("RestoreTempPath does not exists!"));
    // A refused folder is not stored either.
    QVERIFY(category->RestorePath.isEmpty());

    QVERIFY(QDir().mkpath(env.Home() + "restore"));
    // Passed without a closing slash and expected back with one, as file names are appended
    // directly to the path.
    category->SetRestorePath(env.Home() + "restore");
    // Nothing here creates ".config/". SetRestoreTempPath() refuses a missing folder, so this
    // relies on ScratchEnvironment having made it.
    category->SetRestoreTempPath(env.Home() + ".config/");
    QCOMPARE(category->RestorePath, env.Home() + "restore/");
    QCOMPARE(category->RestoreTempPath, env.Home() + ".config/");
}

void TestProfileCategories::constructionErrorIsReportedOnce()
{
    ScriptedMessageService messages;
    TListCategory::NextFiles = {"/p/a", "/p/b"};
    TListCategory::FailWhileCollecting = true;
    auto category = MakeCategory<TListCategory>(nullptr);
    // Reset before the first check, because a failing QCOMPARE returns from the function and would
    // leave the flag set for whatever test runs next.
    TListCategory::FailWhileCollecting = false;

    // The category lives on with what it had collected, and the user was told once.
    QCOMPARE(category->Files, QStringList{"/p/a"});
    QCOMPARE(messages.shownIds(), QList<uint16_t>{10284});
    const TMessageRequest request = messages.lastRequest();
    QCOMPARE(request.Kind, TDMMsgDlgType::Warning);
    // The user reads which category failed; the exception's class and text go to the log.
    QVERIFY2(request.Text.contains("List - " + GetString(10089)), qPrintable(request.Text));
    QVERIFY2(!request.Text.contains("runtime_error"), qPrintable(request.Text));
    QVERIFY2(!request.Text.contains("disk on fire"), qPrintable(request.Text));
}

// The GUILESS main creates a QCoreApplication, so no display is needed. The .moc include below is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestProfileCategories)
#include "TestProfileCategories.moc"
