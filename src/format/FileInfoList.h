#pragma once

#include "common/FileFunctions.h"

#include <QList>
#include <QString>

// Files with their dates and sizes, e.g. the backups in a folder when old ones are pruned.
class TFileInfoList
{
public:
    // Adds a record when path names an existing file; returns whether it did.
    bool AddFile(const QString& path);
    // Adds every file of folder matching mask (a wildcard such as "*.kvb").
    void AddFolder(const QString& folder, const QString& mask, bool recursive);
    int Count() const { return int(m_files.size()); }
    // The record at index; index must be in range.
    const TFileInfoRecord& Get(int index) const { return m_files.at(index); }
    // Newest first; files with the same time (to the millisecond) keep their order.
    void SortByDate();

private:
    QList<TFileInfoRecord> m_files;
};
