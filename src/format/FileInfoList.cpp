/*
 * Builds a list of file records; AddFolder sends each path it finds through AddFile, so a file
 * that yields no FullPath is skipped and a path added twice is listed twice.
 */
#include "format/FileInfoList.h"

#include <algorithm>

bool TFileInfoList::AddFile(const QString& path)
{
    TFileInfoRecord record;
    ReadFileInfo(path, record);
    if (record.FullPath.isEmpty())
        return false;
    m_files.append(record);
    return true;
}

void TFileInfoList::AddFolder(const QString& folder, const QString& mask, bool recursive)
{
    for (const QString& path : FindFiles(folder, QStringList{mask}, false, 0, recursive))
        AddFile(path);
}

void TFileInfoList::SortByDate()
{
    std::stable_sort(m_files.begin(), m_files.end(),
                     [](const TFileInfoRecord& a, const TFileInfoRecord& b) {
                         // Greater-than puts the later times first.
                         return a.FileDate.toMSecsSinceEpoch() > b.FileDate.toMSecsSinceEpoch();
                     });
}
