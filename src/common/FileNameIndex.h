#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

// Looks names up in a list of file names that its owner keeps changing, compared as file names
// (FileNameCase), in constant time: a category asks for each of tens of thousands of files
// whether it is one of its own. The index is built at the first look-up and anew after the
// list has changed: it keeps a copy of the list, and a list that was changed since no longer
// shares its data with that copy.
class TFileNameIndex
{
public:
    // The position of the first name in list that equals name as a file name, or -1.
    int IndexOf(const QStringList& list, const QString& name) const;
    bool Contains(const QStringList& list, const QString& name) const
    {
        return IndexOf(list, name) >= 0;
    }

private:
    mutable QMutex m_mutex;
    mutable QStringList m_indexed;
    mutable QHash<QString, int> m_first;
    mutable bool m_built = false;
};
