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
    // Read through at(): the non-const operator[] would detach the copy from the list it must
    // keep sharing, and the index would be built anew at every look-up.
    const auto nameAt = [this](uint32_t i) -> const QString& { return m_indexed.at(qsizetype(i)); };
    if (!m_built || m_indexed.constData() != list.constData() || m_indexed.size() != list.size()) {
        m_indexed = list;
        m_sorted.Build(size_t(list.size()), nameAt);
        m_built = true;
    }
    const std::span<const uint32_t> equal = m_sorted.Find(name, nameAt);
    return equal.empty() ? -1 : int(equal.front());
}

int CompareFileNames(QStringView a, QStringView b)
{
    return a.compare(b, FileNameCase());
}
