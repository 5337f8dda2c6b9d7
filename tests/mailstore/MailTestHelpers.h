#pragma once

// Small fixtures shared by the mail store and category tests: folders of files on disk and
// archives written with the ZIP layer.

#include "format/FileStructure.h"
#include "format/ZipArchive.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <memory>

namespace mailtest {

// Creates each path below root; a path ending with "/" is a folder, anything else a file whose
// content names it (so that files can be told apart after a round trip).
inline void MakeTree(const QString& root, const QStringList& paths)
{
    for (const QString& p : paths) {
        const QString full = root + p;
        if (p.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir().mkpath(full));
            continue;
        }
        QVERIFY(QDir().mkpath(QFileInfo(full).absolutePath()));
        QFile f(full);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("content of " + p.toUtf8() + "\r\n");
    }
}

inline QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// One entry: name, data, comment.
struct Entry
{
    QString Name;
    QByteArray Data;
    QString Comment;
};

inline void WriteArchive(const QString& path, const QList<Entry>& entries)
{
    TZipWriter writer;
    writer.Create(path);
    writer.SetCompressionLevel(6);
    for (const Entry& e : entries)
        writer.AddData(e.Data, e.Name, e.Comment);
    writer.Close();
}

// An open archive with its entry tree.
struct OpenArchive
{
    TZipReader Reader;
    std::unique_ptr<TBackupFileStructure> Structure;

    explicit OpenArchive(const QString& path)
    {
        Reader.Open(path);
        Structure = std::make_unique<TBackupFileStructure>(Reader);
    }
};

} // namespace mailtest
