#include "common/StringIds.h"
#include "prefs/PrefsFile.h"
#include "util/FakeClock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <map>

namespace {

QByteArray ReadBytes(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WriteBytes(const QString& fileName, const QByteArray& bytes)
{
    QFile file(fileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every value of a file as key -> kind and text, for comparing two parses.
std::map<QString, QPair<int, QString>> ValueSet(const TTBPrefsFile& prefs)
{
    std::map<QString, QPair<int, QString>> out;
    for (const auto& value : prefs.RootValues)
        out[value->Name] = {value->Kind, value->Text};
    std::function<void(const TTBPrefsNode*)> walk = [&](const TTBPrefsNode* node) {
        for (const auto& value : node->Values)
            out[value->Path + '.' + value->Name] = {value->Kind, value->Text};
        for (const auto& child : node->Children)
            walk(child.get());
    };
    for (const auto& node : prefs.RootNodes)
        walk(node.get());
    return out;
}

std::unique_ptr<TTBPrefsFile> FromText(const QString& text)
{
    return TTBPrefsFile::CreateFromLines(text.split('\n'));
}

// The account side of a profile: Local Folders (server1), a POP3 account (account2/server2)
// with two identities on one SMTP server, and an IMAP account (account3/server3).
const char* const kSourceAccounts =
    R"(user_pref("mail.accountmanager.accounts", "account2,account3,account1");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.server.server1.type", "none");
user_pref("mail.server.server1.hostname", "Local Folders");
user_pref("mail.server.server1.userName", "nobody");
user_pref("mail.account.account2.server", "server2");
user_pref("mail.account.account2.identities", "id1,id2");
user_pref("mail.server.server2.type", "pop3");
user_pref("mail.server.server2.hostname", "pop.example.invalid");
user_pref("mail.server.server2.userName", "alice");
user_pref("mail.server.server2.deferred_to_account", "account1");
user_pref("mail.server.server2.defer_get_new_mail", true);
user_pref("mail.identity.id1.useremail", "alice@example.invalid");
user_pref("mail.identity.id1.smtpServer", "smtp1");
user_pref("mail.identity.id2.useremail", "alice.work@example.invalid");
user_pref("mail.identity.id2.smtpServer", "smtp1");
user_pref("mail.account.account3.server", "server3");
user_pref("mail.account.account3.identities", "id3");
user_pref("mail.server.server3.type", "imap");
user_pref("mail.server.server3.hostname", "imap.example.invalid");
user_pref("mail.server.server3.userName", "bob");
user_pref("mail.identity.id3.useremail", "bob@example.invalid");
user_pref("mail.identity.id3.smtpServer", "smtp2");
user_pref("mail.smtpservers", "smtp1,smtp2");
user_pref("mail.smtpserver.smtp1.hostname", "smtp.example.invalid");
user_pref("mail.smtpserver.smtp2.hostname", "smtp2.example.invalid");)";

// A target profile that already has Local Folders and one POP3 account with one SMTP server.
const char* const kTargetAccounts =
    R"(user_pref("mail.accountmanager.accounts", "account1,account2");
user_pref("mail.account.account1.server", "server1");
user_pref("mail.server.server1.type", "none");
user_pref("mail.server.server1.hostname", "Local Folders");
user_pref("mail.server.server1.userName", "nobody");
user_pref("mail.server.server1.directory", "/home/u/.thunderbird/p/Mail/Local Folders");
user_pref("mail.account.account2.server", "server2");
user_pref("mail.account.account2.identities", "id1");
user_pref("mail.server.server2.type", "pop3");
user_pref("mail.server.server2.hostname", "other.example.invalid");
user_pref("mail.server.server2.userName", "carol");
user_pref("mail.identity.id1.smtpServer", "smtp1");
user_pref("mail.smtpservers", "smtp1");
user_pref("mail.smtpserver.smtp1.hostname", "smtp.other.invalid");)";

} // namespace

class TestPrefsFile : public QObject
{
    Q_OBJECT
private slots:
    void parseLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");

        QTest::newRow("string") << R"(user_pref("mail.server.server1.hostname", "mailhost");)"
                                << "mail.server.server1"
                                << "hostname" << int(pkString) << "mailhost"
                                << R"(user_pref("mail.server.server1.hostname", "mailhost");)";
        QTest::newRow("doubled backslashes")
            << "user_pref(\"mail.server.server2.directory\", \"C:\\\\Mail\\\\news\");"
            << "mail.server.server2"
            << "directory" << int(pkString) << "C:\\Mail\\news"
            << "user_pref(\"mail.server.server2.directory\", \"C:\\\\Mail\\\\news\");";
        QTest::newRow("extra blanks, canonical spacing")
            << "user_pref ( \"mail.check_time\" ,\t 5 )  ;"
            << "mail"
            << "check_time" << int(pkNumber) << "5"
            << R"(user_pref("mail.check_time", 5);)";
        QTest::newRow("root value") << R"(user_pref("nodots", true);)"
                                    << ""
                                    << "nodots" << int(pkBoolean) << "true"
                                    << R"(user_pref("nodots", true);)";
        QTest::newRow("empty string") << R"(user_pref("a.b", "");)"
                                      << "a"
                                      << "b" << int(pkString) << ""
                                      << R"(user_pref("a.b", "");)";
        QTest::newRow("blanks inside quotes kept") << R"(user_pref("a.b", "  padded  ");)"
                                                   << "a"
                                                   << "b" << int(pkString) << "  padded  "
                                                   << R"(user_pref("a.b", "  padded  ");)";
        QTest::newRow("unquoted word becomes a string") << R"(user_pref("a.b", hello);)"
                                                        << "a"
                                                        << "b" << int(pkString) << "hello"
                                                        << R"(user_pref("a.b", "hello");)";
        QTest::newRow("boolean keeps its letter case") << R"(user_pref("a.b", TRUE);)"
                                                       << "a"
                                                       << "b" << int(pkBoolean) << "TRUE"
                                                       << R"(user_pref("a.b", TRUE);)";
        QTest::newRow("negative number") << R"(user_pref("a.b", -17);)"
                                         << "a"
                                         << "b" << int(pkNumber) << "-17"
                                         << R"(user_pref("a.b", -17);)";
        QTest::newRow("escaped quote and line break")
            << "user_pref(\"a.sig\", \"say \\\"hi\\\"\\nbye\\r\");"
            << "a"
            << "sig" << int(pkString) << "say \"hi\"\nbye\r"
            << "user_pref(\"a.sig\", \"say \\\"hi\\\"\\nbye\\r\");";
        QTest::newRow("string ending in a backslash")
            << "user_pref(\"a.dir\", \"C:\\\\Mail\\\\\");"
            << "a"
            << "dir" << int(pkString) << "C:\\Mail\\"
            << "user_pref(\"a.dir\", \"C:\\\\Mail\\\\\");";
        // Thunderbird stores JSON in string values; a quote followed by a comma inside the
        // value must not be taken for the end of the key.
        QTest::newRow("JSON value with quote-comma pairs")
            << "user_pref(\"extensions.webextensions.uuids\", \"{\\\"a@b\\\":\\\"u1\\\", "
               "\\\"c@d\\\":\\\"u2\\\"}\");"
            << "extensions.webextensions"
            << "uuids" << int(pkString) << R"({"a@b":"u1", "c@d":"u2"})"
            << "user_pref(\"extensions.webextensions.uuids\", \"{\\\"a@b\\\":\\\"u1\\\", "
               "\\\"c@d\\\":\\\"u2\\\"}\");";
        QTest::newRow("parenthesis and semicolon inside the value")
            << "user_pref(\"a.b\", \"x); y\");"
            << "a"
            << "b" << int(pkString) << "x); y"
            << "user_pref(\"a.b\", \"x); y\");";
        QTest::newRow("non-ASCII text")
            << QString::fromUtf8("user_pref(\"mail.identity.id1.fullName\", \"Jürgen Größe €\");")
            << "mail.identity.id1"
            << "fullName" << int(pkString) << QString::fromUtf8("Jürgen Größe €")
            << QString::fromUtf8("user_pref(\"mail.identity.id1.fullName\", \"Jürgen Größe €\");");
        QTest::newRow("empty key parts dropped") << R"(user_pref("a..b.", 1);)"
                                                 << "a"
                                                 << "b" << int(pkNumber) << "1"
                                                 << R"(user_pref("a.b", 1);)";
    }
    void parseLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QString, written);

        auto prefs = TTBPrefsFile::CreateFromLines({"  " + line + "  "});
        const TTBPrefsValue* value = nullptr;
        if (path.isEmpty()) {
            QCOMPARE(prefs->RootNodes.Count(), 0);
            QCOMPARE(prefs->RootValues.Count(), 1);
            value = prefs->RootValues.Get(0);
            QVERIFY(value->Node == nullptr);
        } else {
            QCOMPARE(prefs->RootValues.Count(), 0);
            const TTBPrefsNode* node = prefs->FindNode(path);
            QVERIFY(node);
            QCOMPARE(node->Path, path);
            QCOMPARE(node->Values.Count(), 1);
            value = node->Values.Get(0);
            QCOMPARE(value->Node, node);
        }
        QCOMPARE(value->Path, path);
        QCOMPARE(value->Name, name);
        QCOMPARE(int(value->Kind), kind);
        QCOMPARE(value->Text, text);
        QCOMPARE(value->Line, line);
        QCOMPARE(value->ToLine(), written);
    }

    void linesThatAreNotValues_data()
    {
        QTest::addColumn<QString>("line");
        QTest::newRow("line comment") << R"(// user_pref("a.b", 1);)";
        QTest::newRow("hash comment") << R"(# user_pref("a.b", 1);)";
        QTest::newRow("no semicolon") << R"(user_pref("a.b", 1))";
        QTest::newRow("trailing text") << R"(user_pref("a.b", 1); // note)";
        QTest::newRow("other statement") << R"(pref("a.b", 1);)";
        QTest::newRow("sticky pref") << R"(sticky_pref("a.b", 1);)";
        QTest::newRow("unquoted key") << R"(user_pref(a.b, 1);)";
        QTest::newRow("only dots") << R"(user_pref("..", 1);)";
        QTest::newRow("no value") << R"(user_pref("a.b");)";
        QTest::newRow("stray text") << "hello world";
    }
    void linesThatAreNotValues()
    {
        QFETCH(QString, line);
        QVERIFY(TTBPrefsFile::ParseLine(line) == nullptr);
        auto prefs = TTBPrefsFile::CreateFromLines({line, R"(user_pref("x.y", 2);)"});
        QCOMPARE(ValueSet(*prefs).size(), size_t(1));
        QCOMPARE(prefs->GetValue("x", "y"), QString("2"));
    }

    void commentsAndLineEnds()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("prefs.js");
        WriteBytes(name, "# Mozilla User Preferences\r\n"
                         "\r\n"
                         "/* Do not edit this file.\r\n"
                         "user_pref(\"commented.out\", 1);\r\n"
                         " */\r\n"
                         "user_pref(\"a.crlf\", 1);\r\n"
                         "user_pref(\"a.lf\", 2);\n"
                         "user_pref(\"a.cr\", 3);\r"
                         "user_pref(\"a.inline\", /* note */ 4);\n"
                         // "/*" and "*/" inside values are text, not a comment around the line
                         // between them
                         "user_pref(\"a.types\", \"text/*\");\n"
                         "user_pref(\"a.between\", 5);\n"
                         "user_pref(\"a.any\", \"*/*\");\n"
                         "// see http://example.invalid/* for more\n"
                         "user_pref(\"a.after\", 6);\n"
                         "user_pref(\"a.last\", 7);");
        TTBPrefsFile prefs(name);
        const auto values = ValueSet(prefs);
        QCOMPARE(values.size(), size_t(9));
        QVERIFY(!prefs.KeyExists("commented"));
        QCOMPARE(prefs.GetValue("a", "crlf"), QString("1"));
        QCOMPARE(prefs.GetValue("a", "lf"), QString("2"));
        QCOMPARE(prefs.GetValue("a", "cr"), QString("3"));
        QCOMPARE(prefs.GetValue("a", "inline"), QString("4"));
        QCOMPARE(prefs.GetValue("a", "types"), QString("text/*"));
        QCOMPARE(prefs.GetValue("a", "between"), QString("5"));
        QCOMPARE(prefs.GetValue("a", "any"), QString("*/*"));
        QCOMPARE(prefs.GetValue("a", "after"), QString("6"));
        QCOMPARE(prefs.GetValue("a", "last"), QString("7"));
        QCOMPARE(prefs.Lines.size(), 15);
        QCOMPARE(prefs.Lines.first(), QString("# Mozilla User Preferences"));
        QVERIFY(!prefs.Modified);
    }

    void brokenInput_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("keys");

        QTest::newRow("empty file") << QByteArray() << QStringList();
        QTest::newRow("only line breaks") << QByteArray("\r\n\n\r\n") << QStringList();
        QTest::newRow("binary bytes")
            << QByteArrayLiteral(
                   "\x00\x01\xff\xfe\x89PNG\r\n\x1a\n\x00\x00\x80user_pref(\"a.b\", 1);")
            << QStringList();
        QTest::newRow("binary line between good ones")
            << QByteArrayLiteral("user_pref(\"a.b\", "
                                 "1);\n\x00\xff\xc3\x28\x07\x1b\nuser_pref(\"a.c\", \"\xff\");\n")
            << QStringList{"a.b", "a.c"};
        QTest::newRow("missing end")
            << QByteArray("user_pref(\"a.b\", 1);\nuser_pref(\"a.c\", \"unterminat")
            << QStringList{"a.b"};
        QTest::newRow("unterminated string does not hide the next line")
            << QByteArray("user_pref(\"a.b\", \"x /* y);\nuser_pref(\"a.c\", 2);\n*/\n")
            << QStringList{"a.b", "a.c"};
        QTest::newRow("unclosed block comment is text")
            << QByteArray("/* header\nuser_pref(\"a.b\", 1);\n") << QStringList{"a.b"};
        QTest::newRow("broken lines mixed in")
            << QByteArray("user_pref(\"a.b\", 1);\nuser_pref(\"a.c\" 2);\nuser_pref(\"a.d\", 3)\n"
                          "user_pref(\"\", 4);\n)\";\nuser_pref(\"a.e\", 5);\n")
            << QStringList{"a.b", "a.e"};
    }
    void brokenInput()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, keys);

        QTemporaryDir dir;
        const QString name = dir.filePath("prefs.js");
        WriteBytes(name, bytes);
        const QDateTime before = QFileInfo(name).lastModified();
        {
            TTBPrefsFile prefs(name);
            QStringList found;
            for (const auto& [key, value] : ValueSet(prefs))
                found.append(key);
            QCOMPARE(found, keys);
            QVERIFY(!prefs.Modified);
        }
        QCOMPARE(ReadBytes(name), bytes);
        QCOMPARE(QFileInfo(name).lastModified(), before);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"prefs.js"});
    }

    // Files past a limit of the reader are refused as a whole; files at it are read.
    void limits_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("refused");

        auto key = [](int parts, int partLength) {
            QByteArrayList list;
            for (int i = 0; i < parts; ++i)
                list << QByteArray(partLength, char('a' + i % 26));
            return list.join('.');
        };
        auto line = [](const QByteArray& key) { return "user_pref(\"" + key + "\", 1);\n"; };
        QTest::newRow("key of 64 parts") << line(key(64, 3)) << false;
        QTest::newRow("key of 65 parts") << line(key(65, 3)) << true;
        QTest::newRow("key nested 10,000 deep") << line(key(10000, 1)) << true;
        QByteArray longKeys;
        for (int i = 0; i < 40; ++i)
            longKeys += line(QByteArray::number(i) + '.' + key(60, 1000));
        QTest::newRow("long keys of many parts") << longKeys << true;
        QTest::newRow("line breaks past the line limit")
            << QByteArray(TPrefsLimits::MaxLines + 1, '\n') << true;
        QTest::newRow("file past the size limit")
            << QByteArray(TPrefsLimits::MaxFileBytes + 1, ' ') << true;
        QTest::newRow("line at the length limit")
            << QByteArray(TPrefsLimits::MaxLineLength, ' ') + '\n' << false;
        QTest::newRow("line past the length limit")
            << QByteArray(TPrefsLimits::MaxLineLength + 1, ' ') + '\n' << true;
        QByteArray values;
        for (qsizetype i = 0; i <= TPrefsLimits::MaxValues; ++i)
            values += "user_pref(\"v" + QByteArray::number(i) + "\", 1);\n";
        QTest::newRow("values past the limit") << values << true;
    }
    void limits()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, refused);

        QTemporaryDir dir;
        const QString name = dir.filePath("prefs.js");
        WriteBytes(name, bytes);
        try {
            TTBPrefsFile prefs(name);
            QVERIFY(!refused);
        } catch (const EPrefsFileDamaged& e) {
            QVERIFY2(refused, e.what());
            QCOMPARE(e.MessageId(), sidMsgPrefsFileDamaged);
            QVERIFY(e.UserText().contains(name));
        }
    }

    void missingFile()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("prefs.js");
        try {
            TTBPrefsFile prefs(name);
            QFAIL("no exception");
        } catch (const EPrefsFileNotFound& e) {
            QCOMPARE(e.Message(), "Prefs.js file not found:\r" + name);
        }
        QVERIFY(!QFile::exists(name));
    }

    void lookups()
    {
        auto prefs = FromText(R"(user_pref("mail.server.server1.hostname", "h1");
user_pref("mail.server.server1.userName", "u1");
user_pref("mail.server.server2.hostname", "h2");
user_pref("mail.server.server2.sub.x", 1);
user_pref("mail.account.account1.identities", "id1,,id2, id3");
user_pref("mail.account.account1.port", 143);)");

        QVERIFY(prefs->KeyExists("Mail.Server.SERVER1"));
        QVERIFY(prefs->KeyExists(" mail . server "));
        QCOMPARE(prefs->GetValue("MAIL.server.server1", "hostname"), QString("h1"));
        QCOMPARE(prefs->GetValue("mail.server.server1", "HostName"), QString());
        QCOMPARE(prefs->GetValue("mail.server.server9", "hostname"), QString());
        QVERIFY(!prefs->KeyExists(""));
        QVERIFY(!prefs->KeyExists("mail.server.server1.hostname")); // a value, not a node

        QCOMPARE(prefs->GetValueList("mail.account.account1", "identities"),
                 (QStringList{"id1", "id2", " id3"}));
        QCOMPARE(prefs->GetValueList("mail.account.account1", "port"), QStringList{"143"});
        QCOMPARE(prefs->GetValueList("mail.account.account1", "none"), QStringList());

        QCOMPARE(prefs->GetChildren("mail.server", false, true),
                 (QStringList{"server1", "server2"}));
        QCOMPARE(
            prefs->GetChildren("mail.server", true, false),
            (QStringList{"mail.server.server1", "mail.server.server2", "mail.server.server2.sub"}));
        QCOMPARE(prefs->GetChildren("mail", true, true),
                 (QStringList{"server", "server1", "server2", "sub", "account", "account1"}));
        QCOMPARE(prefs->GetChildren("nothing", true, true), QStringList());
        QCOMPARE(prefs->GetKeyWithChildren("mail.server", true),
                 (QStringList{"mail.server", "mail.server.server1", "mail.server.server2",
                              "mail.server.server2.sub"}));
        QCOMPARE(prefs->GetKeyWithChildren("mail.server", false), QStringList{"mail.server"});
        QCOMPARE(prefs->GetKeyWithChildren("nothing", true), QStringList());

        // Keys in the given order; a listed descendant's own values come with its own key.
        QCOMPARE(prefs->GetLines({"mail.server.server2.sub", "missing", "mail.server"}, true),
                 (QStringList{R"(user_pref("mail.server.server2.sub.x", 1);)",
                              R"(user_pref("mail.server.server1.hostname", "h1");)",
                              R"(user_pref("mail.server.server1.userName", "u1");)",
                              R"(user_pref("mail.server.server2.hostname", "h2");)"}));
        QCOMPARE(prefs->GetKeyLines("mail.server.server2", false),
                 QStringList{R"(user_pref("mail.server.server2.hostname", "h2");)"});
        QVERIFY(!prefs->Modified);
    }

    void keyPartsKeepFirstSpelling()
    {
        auto prefs = FromText(R"(user_pref("Mail.Server.a", 1);
user_pref("mail.server.b", 2);
user_pref("mail.server.a", 3);
user_pref("mail.SERVER.x.y", 4);)");
        QCOMPARE(prefs->RootNodes.Count(), 1);
        // A new node is named after the key that created it, not after its parent.
        QCOMPARE(prefs->FindNode("mail.server.x")->Path, QString("mail.SERVER.x"));
        const TTBPrefsNode* node = prefs->FindNode("mail.server");
        QCOMPARE(node->Path, QString("Mail.Server"));
        QCOMPARE(node->Values.Count(), 2); // the second "a" replaced the first in place
        QCOMPARE(node->Values.Get(0)->Name, QString("a"));
        QCOMPARE(node->Values.Get(0)->Text, QString("3"));
        QCOMPARE(node->Values.Get(0)->ToLine(), QString(R"(user_pref("mail.server.a", 3);)"));
    }

    void setValues()
    {
        auto prefs = FromText(R"(user_pref("a.b.c", 1);)");
        QVERIFY(prefs->SetString("a.b", "c", "C:\\new\\name \"q\""));
        QVERIFY(prefs->Modified);
        const TTBPrefsValue* value = prefs->FindNode("a.b")->Values.Find("c");
        QCOMPARE(int(value->Kind), int(pkString));
        QCOMPARE(value->Text, QString("C:\\new\\name \"q\""));
        QCOMPARE(value->ToLine(),
                 QString("user_pref(\"a.b.c\", \"C:\\\\new\\\\name \\\"q\\\"\");"));

        QVERIFY(prefs->SetBool("x.y.z", "flag", false));
        value = prefs->FindNode("x.y.z")->Values.Find("flag");
        QCOMPARE(int(value->Kind), int(pkBoolean));
        QCOMPARE(value->ToLine(), QString(R"(user_pref("x.y.z.flag", false);)"));
        QCOMPARE(value->Line, QString());
        QCOMPARE(value->Node->Parent->Path, QString("x.y"));

        QVERIFY(prefs->SetString("x.y.z", "empty", ""));
        QCOMPARE(prefs->FindNode("x.y.z")->Values.Find("empty")->ToLine(),
                 QString(R"(user_pref("x.y.z.empty", "");)"));
        QVERIFY(prefs->SetString("", "rootname", "r"));
        QCOMPARE(prefs->RootValues.Find("rootname")->ToLine(),
                 QString(R"(user_pref("rootname", "r");)"));

        // The lines as read stay untouched, and a clone reflects them, not the edits.
        QCOMPARE(prefs->Lines, QStringList{R"(user_pref("a.b.c", 1);)"});
        auto clone = prefs->Clone();
        QCOMPARE(clone->GetValue("a.b", "c"), QString("1"));
        QVERIFY(!clone->KeyExists("x"));
        QVERIFY(!clone->Modified);
    }

    void deleteValue()
    {
        auto prefs = FromText(R"(user_pref("a.b", 1);
user_pref("a.c", 2);)");
        QVERIFY(!prefs->DeleteValue("missing", "b"));
        QVERIFY(!prefs->Modified);
        QVERIFY(!prefs->DeleteValue("a", "B"));
        QVERIFY(prefs->Modified);
        QVERIFY(prefs->DeleteValue("a", "b"));
        QCOMPARE(prefs->GetValue("a", "b"), QString());
        QCOMPARE(prefs->GetValue("a", "c"), QString("2"));
    }

    void deleteKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("withChildren");
        QTest::addColumn<bool>("result");
        QTest::addColumn<bool>("modified");
        QTest::addColumn<QStringList>("remaining");

        // a.b has a value and a child; a.e has only a child; a.b.c is a leaf.
        const QStringList all{"a.b.c.w", "a.b.v", "a.e.f.x", "z.y"};
        QTest::newRow("missing key") << "a.q" << true << false << false << all;
        QTest::newRow("children kept, own values removed")
            << "a.b" << false << false << true << QStringList{"a.b.c.w", "a.e.f.x", "z.y"};
        QTest::newRow("children kept, nothing to remove")
            << "a.e" << false << false << false << all;
        QTest::newRow("with children")
            << "A.B" << true << true << true << QStringList{"a.e.f.x", "z.y"};
        QTest::newRow("leaf without children flag")
            << "a.b.c" << false << true << true << QStringList{"a.b.v", "a.e.f.x", "z.y"};
        QTest::newRow("root node") << "a" << true << true << true << QStringList{"z.y"};
    }
    void deleteKey()
    {
        QFETCH(QString, key);
        QFETCH(bool, withChildren);
        QFETCH(bool, result);
        QFETCH(bool, modified);
        QFETCH(QStringList, remaining);

        auto prefs = FromText(R"(user_pref("a.b.v", 1);
user_pref("a.b.c.w", 2);
user_pref("a.e.f.x", 3);
user_pref("z.y", 4);)");
        QCOMPARE(prefs->DeleteKey(key, withChildren), result);
        QCOMPARE(prefs->Modified, modified);
        QStringList found;
        for (const auto& [k, v] : ValueSet(*prefs))
            found.append(k);
        QCOMPARE(found, remaining);
        QCOMPARE(prefs->KeyExists(key), !result && key != "a.q");
    }

    void copyNode()
    {
        auto source = FromText(R"(user_pref("ldap_2.servers.book.description", "Book 'one'");
user_pref("ldap_2.servers.book.filename", "abook-1.sqlite");
user_pref("ldap_2.servers.book.sub.deep", true);
user_pref("ldap_2.servers.empty.sub", 1);)");
        auto target = FromText(R"(user_pref("ldap_2.servers.Mine.description", "old");
user_pref("ldap_2.servers.Mine.keep", 7);)");

        source->SetString("ldap_2.servers.book", "quoted", "a \"q\" \\n\r");
        QVERIFY(target->CopyNode("ldap_2.servers.mine", source->FindNode("ldap_2.servers.book")));
        QVERIFY(target->Modified);
        const TTBPrefsNode* copied = target->FindNode("ldap_2.servers.mine");
        QCOMPARE(copied->Path, QString("ldap_2.servers.Mine"));
        QCOMPARE(target->GetValue("ldap_2.servers.mine", "description"), QString("Book 'one'"));
        QCOMPARE(target->GetValue("ldap_2.servers.mine", "quoted"), QString("a \"q\" \\n\r"));
        QCOMPARE(target->GetValue("ldap_2.servers.mine", "keep"), QString("7"));
        QCOMPARE(target->GetValue("ldap_2.servers.mine.sub", "deep"), QString("true"));
        const TTBPrefsValue* value = copied->Values.Find("filename");
        QCOMPARE(value->Node, copied);
        QCOMPARE(value->Path, QString("ldap_2.servers.Mine"));
        QCOMPARE(value->ToLine(),
                 QString(R"(user_pref("ldap_2.servers.Mine.filename", "abook-1.sqlite");)"));
        // The source is untouched.
        QCOMPARE(source->GetValue("ldap_2.servers.book", "filename"), QString("abook-1.sqlite"));

        auto fresh = FromText(R"(user_pref("a.b", 1);)");
        QVERIFY(!fresh->CopyNode("x.y", nullptr));
        QVERIFY(!fresh->Modified);

        // Copying a node into its own subtree copies what was there before the copy began.
        auto self = FromText(R"(user_pref("a.v", 1);
user_pref("a.b.w", 2);)");
        QVERIFY(self->CopyNode("a.b", self->FindNode("a")));
        QCOMPARE(self->GetValue("a.b", "v"), QString("1"));
        QCOMPARE(self->GetValue("a.b", "w"), QString("2"));
        QCOMPARE(self->GetValue("a.b.b", "w"), QString("2"));
        QVERIFY(!self->KeyExists("a.b.b.b"));
        QVERIFY(self->CopyNode("a", self->FindNode("a")));
        QCOMPARE(self->GetValue("a", "v"), QString("1"));
    }

    void uniqueKeyName()
    {
        auto prefs = FromText(R"(user_pref("mail.account.account1.server", "server1");
user_pref("mail.account.ACCOUNT2.server", "server2");
user_pref("mail.account.account4.server", "server4");)");
        int number = 1;
        QCOMPARE(prefs->UniqueKeyName("mail.account", "account", number), QString("account3"));
        QCOMPARE(number, 3);
        number = 4;
        QCOMPARE(prefs->UniqueKeyName("mail.account", "account", number), QString("account5"));
        QCOMPARE(number, 5);
        number = 2;
        QCOMPARE(prefs->UniqueKeyName("mail.identity", "id", number), QString("id2"));
        QCOMPARE(number, 2);
        QVERIFY(!prefs->Modified);
    }

    void appendToList()
    {
        auto prefs = FromText(R"(user_pref("mail.accountmanager.accounts", "account1,account2");)");
        QVERIFY(!prefs->AppendToList("mail.accountmanager", "accounts", nullptr));
        QVERIFY(!prefs->Modified);
        const QStringList items{"account2", "account7"};
        QVERIFY(prefs->AppendToList("mail.accountmanager", "accounts", &items));
        QCOMPARE(prefs->GetValue("mail.accountmanager", "accounts"),
                 QString("account1,account2,account2,account7"));
        QVERIFY(prefs->AppendToList("mail", "smtpservers", &items));
        QCOMPARE(prefs->GetValue("mail", "smtpservers"), QString("account2,account7"));
    }

    void makeRelativePath_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("dir");
        QTest::addColumn<QString>("expected");
        QTest::newRow("inside the profile") << "/home/u/.thunderbird/x.default/prefs.js"
                                            << "/home/u/.thunderbird/x.default/Mail/Local Folders/"
                                            << "[ProfD]Mail/Local Folders";
        QTest::newRow("profile folder itself") << "/home/u/.thunderbird/x.default/prefs.js"
                                               << "/home/u/.thunderbird/x.default"
                                               << "[ProfD]";
        QTest::newRow("elsewhere") << "/home/u/.thunderbird/x.default/prefs.js"
                                   << "/srv/Store"
                                   << "[ProfD]../../../../srv/Store";
        QTest::newRow("sibling") << "/home/u/.thunderbird/x.default/prefs.js"
                                 << "/home/u/.thunderbird/Mail Store"
                                 << "[ProfD]../Mail Store";
        QTest::newRow("case matters") << "/home/u/p/prefs.js"
                                      << "/home/U/p/Mail"
                                      << "[ProfD]../../U/p/Mail";
        QTest::newRow("backslashes") << "C:\\P\\Profiles\\x.default\\prefs.js"
                                     << "C:\\P\\Profiles\\x.default\\Mail\\Local Folders"
                                     << "[ProfD]Mail/Local Folders";
        QTest::newRow("other drive") << "C:\\P\\Profiles\\x.default\\prefs.js"
                                     << "D:\\Store"
                                     << "[ProfD]../../../../D:/Store";
        QTest::newRow("mixed separators") << "C:\\P\\Profiles\\x.default\\prefs.js"
                                          << "C:/P/Profiles/x.default/ImapMail\\imap.invalid"
                                          << "[ProfD]ImapMail/imap.invalid";
    }
    void makeRelativePath()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, dir);
        QFETCH(QString, expected);
        auto prefs = TTBPrefsFile::CreateFromLines({});
        prefs->FileName = fileName;
        QCOMPARE(prefs->MakeRelativePath(dir), expected);
    }

    void importedNewsServerFindsItsSubscriptions()
    {
        // The subscription file comes back inside the restored store's folder.
        auto source = FromText(R"(user_pref("mail.account.account5.server", "server5");
user_pref("mail.accountmanager.accounts", "account5");
user_pref("mail.server.server5.directory", "/old/p/News/news.example.invalid");
user_pref("mail.server.server5.hostname", "news.example.invalid");
user_pref("mail.server.server5.newsrc.file", "/old/p/News/newsrc-news.example.invalid");
user_pref("mail.server.server5.newsrc.file-rel", "[ProfD]News/newsrc-news.example.invalid");
user_pref("mail.server.server5.type", "nntp");
)");
        auto target = FromText(kTargetAccounts);
        target->FileName = "/home/u/.thunderbird/p/prefs.js";
        QStringList keys{"account5"};
        target->ImportAccounts(source.get(), keys, "", "/home/u/.thunderbird/p/News/restored");
        QCOMPARE(keys, QStringList{"account5"});
        const QString server = target->GetValue("mail.account.account3", "server");
        QCOMPARE(target->GetValue("mail.server." + server + ".newsrc", "file"),
                 QString("/home/u/.thunderbird/p/News/restored/newsrc-news.example.invalid"));
        QCOMPARE(target->GetValue("mail.server." + server + ".newsrc", "file-rel"),
                 QString("[ProfD]News/restored/newsrc-news.example.invalid"));
    }

    void importWithoutDeferTarget()
    {
        auto source = FromText(kSourceAccounts);
        auto target = FromText(kTargetAccounts);
        target->FileName = "/home/u/.thunderbird/p/prefs.js";
        QStringList keys{"account2", "account9", "account3"};
        target->ImportAccounts(source.get(), keys, "", "/home/u/.thunderbird/p/Mail/Restored");

        QCOMPARE(keys, (QStringList{"account2", "account3"}));
        QVERIFY(target->Modified);
        QCOMPARE(target->GetValue("mail.accountmanager", "accounts"),
                 QString("account1,account2,account3,account4"));
        QCOMPARE(target->GetValue("mail.account.account3", "server"), QString("server3"));
        QCOMPARE(target->GetValue("mail.account.account4", "server"), QString("server4"));
        QCOMPARE(target->GetValue("mail.server.server3", "hostname"),
                 QString("pop.example.invalid"));
        QCOMPARE(target->GetValue("mail.server.server4", "hostname"),
                 QString("imap.example.invalid"));
        for (const QString server : {"mail.server.server3", "mail.server.server4"}) {
            QCOMPARE(target->GetValue(server, "directory"),
                     QString("/home/u/.thunderbird/p/Mail/Restored"));
            QCOMPARE(target->GetValue(server, "directory-rel"), QString("[ProfD]Mail/Restored"));
        }
        // The first imported account owns the store; the source's own deferral is dropped.
        QCOMPARE(target->GetValue("mail.server.server3", "deferred_to_account"), QString());
        QCOMPARE(target->GetValue("mail.server.server3", "defer_get_new_mail"), QString());
        QCOMPARE(target->GetValue("mail.server.server4", "deferred_to_account"),
                 QString("account3"));
        QCOMPARE(target->GetValue("mail.server.server4", "defer_get_new_mail"), QString("true"));
        // Identities get fresh keys; the two that share smtp1 share one copied SMTP server.
        QCOMPARE(target->GetValue("mail.account.account3", "identities"), QString("id2,id3"));
        QCOMPARE(target->GetValue("mail.account.account4", "identities"), QString("id4"));
        QCOMPARE(target->GetValue("mail.identity.id2", "useremail"),
                 QString("alice@example.invalid"));
        QCOMPARE(target->GetValue("mail.identity.id2", "smtpServer"), QString("smtp2"));
        QCOMPARE(target->GetValue("mail.identity.id3", "smtpServer"), QString("smtp2"));
        QCOMPARE(target->GetValue("mail.identity.id4", "smtpServer"), QString("smtp3"));
        QCOMPARE(target->GetValue("mail.smtpserver.smtp2", "hostname"),
                 QString("smtp.example.invalid"));
        QCOMPARE(target->GetValue("mail.smtpserver.smtp3", "hostname"),
                 QString("smtp2.example.invalid"));
        QCOMPARE(target->GetValue("mail", "smtpservers"), QString("smtp1,smtp2,smtp3"));
        // What was there before is unchanged.
        QCOMPARE(target->GetValue("mail.identity.id1", "smtpServer"), QString("smtp1"));
        QCOMPARE(target->GetValue("mail.smtpserver.smtp1", "hostname"),
                 QString("smtp.other.invalid"));
        QCOMPARE(target->GetValue("mail.server.server2", "hostname"),
                 QString("other.example.invalid"));
        // The source file object is not edited by the import.
        QVERIFY(!source->Modified);
        QCOMPARE(source->GetValue("mail.server.server2", "deferred_to_account"),
                 QString("account1"));
    }

    void importWithDeferTarget()
    {
        auto source = FromText(kSourceAccounts);
        auto target = FromText(kTargetAccounts);
        target->FileName = "/home/u/.thunderbird/p/prefs.js";
        QStringList keys{"account2", "account3"};
        target->ImportAccounts(source.get(), keys, "server1", "/ignored/when/deferred");

        QCOMPARE(keys, (QStringList{"account2", "account3"}));
        for (const QString server : {"mail.server.server3", "mail.server.server4"}) {
            QCOMPARE(target->GetValue(server, "directory"),
                     QString("/home/u/.thunderbird/p/Mail/Local Folders"));
            QCOMPARE(target->GetValue(server, "directory-rel"),
                     QString("[ProfD]Mail/Local Folders"));
            QCOMPARE(target->GetValue(server, "deferred_to_account"), QString("account1"));
            QCOMPARE(target->GetValue(server, "defer_get_new_mail"), QString("true"));
        }
        QCOMPARE(target->GetValue("mail.server.server1", "deferred_to_account"), QString());
    }

    void importDoesNothing_data()
    {
        QTest::addColumn<QString>("deferServer");
        QTest::addColumn<QString>("directory");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("withSource");
        QTest::newRow("unknown defer server, no directory")
            << "server7"
            << "" << QStringList{"account2"} << true;
        QTest::newRow("no keys") << ""
                                 << "/d" << QStringList() << true;
        QTest::newRow("no source") << ""
                                   << "/d" << QStringList{"account2"} << false;
    }
    void importDoesNothing()
    {
        QFETCH(QString, deferServer);
        QFETCH(QString, directory);
        QFETCH(QStringList, keys);
        QFETCH(bool, withSource);
        auto source = FromText(kSourceAccounts);
        auto target = FromText(kTargetAccounts);
        const auto before = ValueSet(*target);
        target->ImportAccounts(withSource ? source.get() : nullptr, keys, deferServer, directory);
        QVERIFY(!target->Modified);
        QVERIFY(ValueSet(*target) == before);
    }

    void importRenamesClashingHost()
    {
        // The target already has the source's POP3 server twice: as itself and as "(1)".
        auto target = FromText(QString(kTargetAccounts) + R"js(
user_pref("mail.server.server5.hostname", "POP.example.invalid");
user_pref("mail.server.server5.userName", "Alice");
user_pref("mail.server.server6.hostname", "pop.example.invalid(1)");
user_pref("mail.server.server6.userName", "alice");
user_pref("mail.server.server7.hostname", "pop.example.invalid(2)");
user_pref("mail.server.server7.userName", "someone else");)js");
        auto source = FromText(kSourceAccounts);
        QStringList keys{"account2", "account3"};
        target->ImportAccounts(source.get(), keys, "", "/d");
        QCOMPARE(target->GetValue("mail.account.account3", "server"), QString("server3"));
        QCOMPARE(target->GetValue("mail.server.server3", "hostname"),
                 QString("pop.example.invalid(2)"));
        QCOMPARE(target->GetValue("mail.server.server4", "hostname"),
                 QString("imap.example.invalid"));

        // A second import of the same account clashes with the first import too.
        QStringList again{"account2"};
        target->ImportAccounts(source.get(), again, "", "/d");
        QCOMPARE(target->GetValue("mail.account.account5", "server"), QString("server8"));
        QCOMPARE(target->GetValue("mail.server.server8", "hostname"),
                 QString("pop.example.invalid(3)"));
    }

    void importIdentityWithUnknownSmtpServer()
    {
        auto source =
            FromText(QString(kSourceAccounts)
                         .replace(R"("mail.identity.id3.smtpServer", "smtp2")",
                                  R"("mail.identity.id3.smtpServer", "smtp9")") +
                     "\nuser_pref(\"mail.account.account3.identities\", \"id3,idMissing\");");
        auto target = FromText(kTargetAccounts);
        QStringList keys{"account3"};
        target->ImportAccounts(source.get(), keys, "", "/d");
        QCOMPARE(target->GetValue("mail.account.account3", "identities"), QString("id2"));
        QVERIFY(target->KeyExists("mail.identity.id2"));
        QVERIFY(!target->KeyExists("mail.identity.id3"));
        // Not left pointing at whatever "smtp9" or a reused key would mean here.
        QCOMPARE(target->GetValue("mail.identity.id2", "smtpServer"), QString());
        QCOMPARE(target->GetValue("mail", "smtpservers"), QString("smtp1"));
    }

    void importReusesAccountsAndServersThatAreThere()
    {
        // The target has the source's POP3 account (host and user in other letter case, the
        // port given on one side only) and the IMAP account's SMTP server, and lists Local
        // Folders last.
        auto target = FromText(QString(kTargetAccounts)
                                   .replace(R"("account1,account2")", R"("account2,account1")") +
                               R"js(
user_pref("mail.accountmanager.localfoldersserver", "server1");
user_pref("mail.account.lastKey", 2);
user_pref("mail.account.account2.server", "server2");
user_pref("mail.server.server2.hostname", "POP.example.invalid");
user_pref("mail.server.server2.userName", "Alice");
user_pref("mail.server.server2.port", 995);
user_pref("mail.smtpservers", "smtp1,smtp7");
user_pref("mail.smtpserver.smtp7.hostname", "SMTP2.example.invalid");)js");
        target->FileName = "/home/u/.thunderbird/p/prefs.js";
        auto source = FromText(kSourceAccounts);
        QStringList keys{"account2", "account3"};
        const TAccountImport first = target->ImportAccounts(source.get(), keys, "", "/d");
        QCOMPARE(first.Reused, QStringList{"account2"});
        QCOMPARE(first.Added, QStringList{"account3"});
        // Only the IMAP account is new; it goes before Local Folders, and Thunderbird's next
        // account key lies beyond it.
        QCOMPARE(target->GetValue("mail.accountmanager", "accounts"),
                 QString("account2,account3,account1"));
        QCOMPARE(target->GetValue("mail.account.account3", "server"), QString("server3"));
        QCOMPARE(target->GetValue("mail.server.server3", "hostname"),
                 QString("imap.example.invalid"));
        QCOMPARE(target->GetValue("mail.account", "lastKey"), QString("3"));
        QCOMPARE(target->GetValue("mail.account.account3", "identities"), QString("id2"));
        QCOMPARE(target->GetValue("mail.identity.id2", "smtpServer"), QString("smtp7"));
        QCOMPARE(target->GetValue("mail", "smtpservers"), QString("smtp1,smtp7"));
        QVERIFY(!target->KeyExists("mail.smtpserver.smtp2"));

        // Again, as a second restore of the same backup: nothing more.
        target->Modified = false;
        const auto before = ValueSet(*target);
        keys = QStringList{"account2", "account3"};
        const TAccountImport again = target->ImportAccounts(source.get(), keys, "", "/d");
        QCOMPARE(again.Reused, (QStringList{"account2", "account3"}));
        QVERIFY(again.Added.isEmpty());
        QVERIFY(!target->Modified);
        QVERIFY(ValueSet(*target) == before);
    }

    void localFoldersForAProfileWithoutThem()
    {
        // A profile Thunderbird started once, before any account was set up.
        auto target = FromText(R"(user_pref("mail.account.lastKey", 0);)");
        target->FileName = "/home/u/.thunderbird/p/prefs.js";
        const QString server =
            target->AddLocalFolders("Lokale Ordner", "/home/u/.thunderbird/p/Mail/Local Folders");
        QCOMPARE(target->GetValue("mail.accountmanager", "localfoldersserver"), server);
        const QString node = "mail.server." + server;
        QCOMPARE(target->GetValue(node, "type"), QString("none"));
        QCOMPARE(target->GetValue(node, "hostname"), QString("Local Folders"));
        QCOMPARE(target->GetValue(node, "name"), QString("Lokale Ordner"));
        QCOMPARE(target->GetValue(node, "directory-rel"), QString("[ProfD]Mail/Local Folders"));
        QCOMPARE(target->GetValue("mail.accountmanager", "accounts"), QString("account1"));
        QCOMPARE(target->GetValue("mail.account.account1", "server"), server);
        QCOMPARE(target->GetValue("mail.account", "lastKey"), QString("1"));

        // The POP3 account that kept its mail there is deferred to them again.
        auto source = FromText(kSourceAccounts);
        QStringList keys{"account2"};
        QCOMPARE(target->ImportAccounts(source.get(), keys, server, QString()).Added,
                 QStringList{"account2"});
        QCOMPARE(target->GetValue("mail.accountmanager", "accounts"), QString("account2,account1"));
        QCOMPARE(target->GetValue("mail.server.server2", "deferred_to_account"),
                 QString("account1"));
        QCOMPARE(target->GetValue("mail.server.server2", "directory"),
                 QString("/home/u/.thunderbird/p/Mail/Local Folders"));
    }

    void importExchangeOutgoingServer()
    {
        // Thunderbird keeps an Exchange outgoing server's type under mail.smtpserver and its
        // settings under mail.outgoingserver; the target holds "ews1" under one root and
        // lists "ews2" without settings, so neither key is free.
        auto source = FromText(R"js(user_pref("mail.account.account2.server", "server2");
user_pref("mail.account.account2.identities", "id1");
user_pref("mail.server.server2.type", "ews");
user_pref("mail.server.server2.ews_url", "https://outlook.example.invalid/EWS/Exchange.asmx");
user_pref("mail.identity.id1.smtpServer", "ews1");
user_pref("mail.smtpserver.ews1.type", "ews");
user_pref("mail.outgoingserver.ews1.ews_url", "https://outlook.example.invalid/EWS/Exchange.asmx");
user_pref("mail.outgoingserver.ews1.username", "erika");
user_pref("mail.smtpservers", "ews1");)js");
        auto target = FromText(QString(kTargetAccounts).replace(R"("mail.smtpservers", "smtp1")",
                                                                R"("mail.smtpservers", "smtp1,ews2")") +
                               R"js(
user_pref("mail.outgoingserver.ews1.username", "other");)js");
        QStringList keys{"account2"};
        target->ImportAccounts(source.get(), keys, "", "/d");
        QCOMPARE(target->GetValue("mail.server.server3", "type"), QString("ews"));
        QCOMPARE(target->GetValue("mail.identity.id2", "smtpServer"), QString("ews3"));
        QCOMPARE(target->GetValue("mail.smtpserver.ews3", "type"), QString("ews"));
        QCOMPARE(target->GetValue("mail.outgoingserver.ews3", "ews_url"),
                 QString("https://outlook.example.invalid/EWS/Exchange.asmx"));
        QCOMPARE(target->GetValue("mail.outgoingserver.ews3", "username"), QString("erika"));
        QCOMPARE(target->GetValue("mail.outgoingserver.ews1", "username"), QString("other"));
        QCOMPARE(target->GetValue("mail", "smtpservers"), QString("smtp1,ews2,ews3"));
    }

    void saveWritesSortedCrLfWithBackup()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("prefs.js");
        const QByteArray original = "// Mozilla User Preferences\n\n"
                                    "user_pref(\"mail.server.server1.hostname\", \"b\");\n"
                                    "user_pref(\"Zeta.a\", 1);\n"
                                    "user_pref(\"alpha.B\", true);\n"
                                    "user_pref(\"alpha.a\", \"J\xc3\xbcrgen \xe2\x82\xac\");\n"
                                    "user_pref(\"beta\", \"raw \xff\xfe bytes\");\n"
                                    "user_pref(\"mail.identity.id1.sig\", \"a\\\\b\\nc\");\n";
        WriteBytes(name, original);
        QVERIFY(QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner));

        TTBPrefsFile prefs(name);
        QVERIFY(prefs.SetString("mail.server.server1", "hostname", "c"));
        TFakeClock clock(QDateTime(QDate(2023, 11, 5), QTime(7, 8, 9)));
        QVERIFY(prefs.Save("", true));
        QVERIFY(!prefs.Modified);

        const QByteArray expected = "user_pref(\"alpha.a\", \"J\xc3\xbcrgen \xe2\x82\xac\");\r\n"
                                    "user_pref(\"alpha.B\", true);\r\n"
                                    "user_pref(\"beta\", \"raw \xff\xfe bytes\");\r\n"
                                    "user_pref(\"mail.identity.id1.sig\", \"a\\\\b\\nc\");\r\n"
                                    "user_pref(\"mail.server.server1.hostname\", \"c\");\r\n"
                                    "user_pref(\"Zeta.a\", 1);\r\n";
        QCOMPARE(ReadBytes(name), expected);
        const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
        QCOMPARE(QFile::permissions(name) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                 ownerOnly);

        // The copy of the previous file is named after the time of saving.
        QStringList others = QDir(dir.path()).entryList(QDir::Files);
        QVERIFY(others.removeAll("prefs.js") == 1);
        QCOMPARE(others, QStringList{"prefs_2023-11-05_07-08-09.js.bak"});
        QCOMPARE(ReadBytes(dir.filePath(others.first())), original);

        // A re-read of the written file gives the same values.
        TTBPrefsFile reread(name);
        QVERIFY(ValueSet(reread) == ValueSet(prefs));
    }

    void saveWithoutBackupAndToOtherName()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("prefs.js");
        WriteBytes(name, "user_pref(\"b.x\", 1);\nuser_pref(\"a.x\", 2);\n");
        TTBPrefsFile prefs(name);
        const QString other = dir.filePath("copy.js");
        QVERIFY(prefs.Save(other, false));
        QCOMPARE(ReadBytes(other),
                 QByteArray("user_pref(\"a.x\", 2);\r\nuser_pref(\"b.x\", 1);\r\n"));
        QCOMPARE(ReadBytes(name), QByteArray("user_pref(\"b.x\", 1);\nuser_pref(\"a.x\", 2);\n"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"copy.js", "prefs.js"}));
    }

    void saveWithNothingToWrite()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("prefs.js");
        const QByteArray original = "// only a comment\nuser_pref(\"a.b\", 1);\n";
        WriteBytes(name, original);
        TTBPrefsFile prefs(name);
        QVERIFY(prefs.DeleteKey("a", true));
        QVERIFY(prefs.Modified);
        QVERIFY(prefs.Save("", true));
        QVERIFY(prefs.Modified);
        QCOMPARE(ReadBytes(name), original);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"prefs.js"});
    }

    void saveFailureKeepsOldFile()
    {
        QTemporaryDir dir;
        const QString name = dir.filePath("prefs.js");
        WriteBytes(name, "user_pref(\"a.b\", 1);\n");
        TTBPrefsFile prefs(name);
        prefs.SetString("a", "b", "2");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot write"));
        QVERIFY(!prefs.Save(dir.filePath("no/such/folder/prefs.js"), false));
        QVERIFY(prefs.Modified);
        QCOMPARE(ReadBytes(name), QByteArray("user_pref(\"a.b\", 1);\n"));
    }

    void saveKeysToFile()
    {
        QTemporaryDir dir;
        auto prefs = FromText(R"(user_pref("mail.server.server2.z", 1);
user_pref("mail.server.server2.a", "x");
user_pref("mail.server.server2.sub.k", true);
user_pref("mail.server.server1.a", 1);
user_pref("mail.account.account2.server", "server2");)");
        const QString name = dir.filePath("LinkedAccounts.prefs");
        QVERIFY(prefs->SaveKeysToFile({"mail.account.account2", "mail.server.server2", "nothing"},
                                      name));
        QCOMPARE(ReadBytes(name),
                 QByteArray("user_pref(\"mail.account.account2.server\", \"server2\");\r\n"
                            "user_pref(\"mail.server.server2.z\", 1);\r\n"
                            "user_pref(\"mail.server.server2.a\", \"x\");\r\n"
                            "user_pref(\"mail.server.server2.sub.k\", true);\r\n"));
        auto back = TTBPrefsFile::CreateFromLines(QString::fromUtf8(ReadBytes(name)).split("\r\n"));
        QCOMPARE(back->GetChildren("mail.server", false, true), QStringList{"server2"});
    }

    void realProfile()
    {
        const QString fixture = QStringLiteral(KAVOREN_TEST_DATA) + "/profiles/tb-real/prefs.js";
        const QByteArray bytes = ReadBytes(fixture);
        QVERIFY(!bytes.isEmpty());
        TTBPrefsFile prefs(fixture);

        // Every user_pref line of Thunderbird's own file becomes exactly one value.
        const int userPrefLines = int(bytes.count("\nuser_pref("));
        const auto values = ValueSet(prefs);
        QCOMPARE(int(values.size()), userPrefLines);

        QCOMPARE(prefs.GetValueList("mail.accountmanager", "accounts"),
                 (QStringList{"account2", "account3", "account4", "account5", "account1"}));
        QCOMPARE(prefs.GetValue("mail.server.server2", "type"), QString("pop3"));
        QCOMPARE(prefs.GetValue("mail.server.server2", "hostname"), QString("pop.example.invalid"));
        QCOMPARE(prefs.GetValue("mail.server.server1", "directory-rel"),
                 QString("[ProfD]Mail/Local Folders"));
        QCOMPARE(prefs.GetValue("mail.server.server4.newsrc", "file-rel"),
                 QString("[ProfD]News/newsrc-news.example.invalid"));
        QCOMPARE(prefs.GetValue("mail.identity.id1", "fullName"),
                 QString::fromUtf8("Alice Müller"));
        QVERIFY(
            prefs.GetValue("mail.server.server5", "feed_options").startsWith("{\"version\":2,"));
        QCOMPARE(prefs.GetChildren("mail.smtpserver", false, true),
                 (QStringList{"smtp1", "smtp2"}));

        // Thunderbird's own lines are canonical: each value writes back its source line.
        for (const auto& node : prefs.RootNodes) {
            std::function<void(const TTBPrefsNode*)> walk = [&](const TTBPrefsNode* n) {
                for (const auto& value : n->Values)
                    QCOMPARE(value->ToLine(), value->Line);
                for (const auto& child : n->Children)
                    walk(child.get());
            };
            walk(node.get());
        }

        QTemporaryDir dir;
        const QString copy = dir.filePath("prefs.js");
        QVERIFY(QFile::copy(fixture, copy));
        TTBPrefsFile edited(copy);
        QVERIFY(edited.Save("", true));
        TTBPrefsFile reread(copy);
        QVERIFY(ValueSet(reread) == values);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
        QCOMPARE(ReadBytes(fixture), bytes);
    }
};

QTEST_GUILESS_MAIN(TestPrefsFile)
#include "TestPrefsFile.moc"
