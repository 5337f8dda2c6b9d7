// Restored folders turned into the form of the store they go into: maildir to mbox and back.

#include "mailstore/StoreFormat.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

void Write(const QString& path, const QByteArray& bytes)
{
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The messages of a maildir folder, in file name order.
QList<QByteArray> Messages(const QString& folder)
{
    QList<QByteArray> messages;
    for (const QString& name : QDir(folder + "/cur").entryList(QDir::Files, QDir::Name))
        messages.append(Read(folder + "/cur/" + name));
    return messages;
}

const QByteArray kPlain = "From: a@example.invalid\r\nSubject: one\r\n\r\nHello.\r\n";
// Body lines that a reader of an mbox file would take for the start of a message, plain and
// already quoted.
const QByteArray kTricky = "From: b@example.invalid\r\nSubject: two\r\n\r\n"
                           "From here on it is quoted.\r\n>From this too, once more.\r\n"
                           "\r\nFrom the end.\r\n";

} // namespace

class TestStoreFormat : public QObject
{
    Q_OBJECT
private slots:
    void maildirToMboxAndBack()
    {
        QTemporaryDir dir;
        const QString root = dir.path() + "/";
        Write(root + "Inbox/cur/1.eml", kPlain);
        Write(root + "Inbox/cur/2.eml", kTricky);
        QVERIFY(QDir().mkpath(root + "Inbox/tmp"));
        Write(root + "Inbox.msf", "index of the maildir folder");
        Write(root + "Inbox.sbd/Projects/cur/3.eml", kPlain);
        Write(root + "msgFilterRules.dat", "version=\"9\"\r\n");

        QVERIFY(ConvertMaildirToMbox(root));
        // Each folder is one mailbox file now; its index is gone, the store's own file stays.
        QVERIFY(QFileInfo(root + "Inbox").isFile());
        QVERIFY(QFileInfo(root + "Inbox.sbd/Projects").isFile());
        QVERIFY(!QFileInfo::exists(root + "Inbox.msf"));
        QCOMPARE(Read(root + "msgFilterRules.dat"), QByteArray("version=\"9\"\r\n"));
        const QByteArray mbox = Read(root + "Inbox");
        QCOMPARE(mbox.count("\nFrom ") + (mbox.startsWith("From ") ? 1 : 0), 2);
        QVERIFY(mbox.startsWith("From - "));
        QVERIFY(mbox.contains("\r\n>From here on"));
        QVERIFY(mbox.contains("\r\n>>From this too"));
        QVERIFY(mbox.contains("\r\n>From the end"));

        QVERIFY(ConvertMboxToMaildir(root));
        QCOMPARE(Messages(root + "Inbox"), (QList<QByteArray>{kPlain, kTricky}));
        QCOMPARE(Messages(root + "Inbox.sbd/Projects"), QList<QByteArray>{kPlain});
        QVERIFY(QFileInfo(root + "Inbox/tmp").isDir());
        QCOMPARE(Read(root + "msgFilterRules.dat"), QByteArray("version=\"9\"\r\n"));
    }

    void mboxWrittenByThunderbird()
    {
        // An empty mailbox (a folder that only holds sub-folders) and one whose last message
        // lacks its final line break.
        QTemporaryDir dir;
        const QString root = dir.path() + "/";
        Write(root + "Archive", "");
        Write(root + "Archive.sbd/2025",
              "From - Mon Jan  5 10:00:00 2026\r\n" + kPlain + "\r\n" +
                  "From - Tue Jan  6 10:00:00 2026\r\nSubject: last\r\n\r\nno end");
        QVERIFY(ConvertMboxToMaildir(root));
        QVERIFY(Messages(root + "Archive").isEmpty());
        QVERIFY(QFileInfo(root + "Archive/cur").isDir());
        QCOMPARE(Messages(root + "Archive.sbd/2025"),
                 (QList<QByteArray>{kPlain, "Subject: last\r\n\r\nno end"}));

        // Back to mbox, a message without a final line break still ends before the next
        // separator.
        QVERIFY(ConvertMaildirToMbox(root));
        QCOMPARE(Read(root + "Archive"), QByteArray());
        QVERIFY(Read(root + "Archive.sbd/2025").contains("no end\r\n\r\n"));
    }
};

QTEST_GUILESS_MAIN(TestStoreFormat)
#include "TestStoreFormat.moc"
