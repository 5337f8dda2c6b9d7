#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <cstdint>

// What shows that a file was rewritten: its bytes, its modification time and its inode (a file
// saved through a temporary file and a rename gets a new one). Take one with Of, compare two
// with ==. AgeFile first sets the modification time far back, so that a rewrite within the same
// second still shows.
struct FileStamp
{
    bool Exists = false;
    QByteArray Bytes;
    QDateTime Modified;
    uint64_t Inode = 0;

    static FileStamp Of(const QString& path);
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Sets the file's modification time to the start of 2020; false when that fails.
bool AgeFile(const QString& path);

// For failure messages: "missing" or the size, time and inode.
QString Describe(const FileStamp& stamp);
