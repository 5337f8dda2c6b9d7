#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

// Orders two names as file names (FileNameCase): negative, zero or positive.
int CompareFileNames(QStringView a, QStringView b);

// Finds names in a list that no longer changes, compared as file names (FileNameCase), by a
// binary search over their positions in sorted order: four bytes a name, where a hash of the
// names took some sixty, which counts when a backup holds a hundred thousand files. The names
// themselves stay with their owner, which hands them in by nameAt(position) both when the
// index is built and when it is searched.
class TSortedNames
{
public:
    template <class NameAt> void Build(size_t count, NameAt nameAt)
    {
        m_order.resize(count);
        for (size_t i = 0; i < count; ++i)
            m_order[i] = uint32_t(i);
        // Stable: names equal as file names keep their listed order, so the first comes first.
        std::stable_sort(m_order.begin(), m_order.end(), [&nameAt](uint32_t a, uint32_t b) {
            return CompareFileNames(nameAt(a), nameAt(b)) < 0;
        });
        m_order.shrink_to_fit();
    }

    // The positions of the names equal to name, in their listed order: the first is the one
    // that a look-up of the name finds.
    template <class NameAt> std::span<const uint32_t> Find(QStringView name, NameAt nameAt) const
    {
        const auto range = std::equal_range(
            m_order.begin(), m_order.end(), name,
            [&nameAt](const auto& a, const auto& b) { return Compare(a, b, nameAt) < 0; });
        return {range.first, range.second};
    }

    // The positions in sorted order: the spans that Find gives are parts of this list.
    const std::vector<uint32_t>& Order() const { return m_order; }

private:
    // equal_range compares a position with the name both ways round.
    template <class NameAt> static int Compare(uint32_t position, QStringView name, NameAt& nameAt)
    {
        return CompareFileNames(nameAt(position), name);
    }
    template <class NameAt> static int Compare(QStringView name, uint32_t position, NameAt& nameAt)
    {
        return CompareFileNames(name, nameAt(position));
    }

    std::vector<uint32_t> m_order;
};

// Looks names up in a list of file names that its owner keeps changing, compared as file names
// (FileNameCase), by a binary search: a category asks for each of tens of thousands of files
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
    mutable TSortedNames m_sorted;
    mutable bool m_built = false;
};
