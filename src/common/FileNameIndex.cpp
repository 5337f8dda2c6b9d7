#include "common/FileNameIndex.h"

#include "common/FileFunctions.h"

#include <QMutexLocker>

int TFileNameIndex::IndexOf(const QStringList& list, const QString& name) const
{
    if (list.isEmpty())
        return -1;
    // A short list is searched faster than an index is built for it.
    if (list.size() < 16) {
        for (int i = 0; i < list.size(); ++i)
            if (list[i].compare(name, FileNameCase()) == 0)
                return i;
        return -1;
    }
    QMutexLocker lock(&m_mutex);
    if (!m_built || m_indexed.constData() != list.constData() || m_indexed.size() != list.size()) {
        m_indexed = list;
        m_first.clear();
        m_first.reserve(list.size());
        for (int i = 0; i < list.size(); ++i) {
            const QString key = FileNameKey(list[i]);
            if (!m_first.contains(key))
                m_first.insert(key, i);
        }
        m_built = true;
    }
    return m_first.value(FileNameKey(name), -1);
}

int CompareFileNames(QStringView a, QStringView b)
{
    return a.compare(b, FileNameCase());
}
