#pragma once

#include "entries.h"

#include <QList>
#include <QObject>

// The numbers of the last collection, in table order. The main table shows
// them; the picker and the commands read them. Each change
// is told as it happens, one row at a time.
class NumberList : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const QList<NumberEntry> &entries() const { return m_entries; }
    int size() const { return int(m_entries.size()); }
    // An empty entry for a row that is not there.
    NumberEntry at(int row) const { return row >= 0 && row < size() ? m_entries[row] : NumberEntry{}; }

    void append(const NumberEntry &entry);
    void removeAt(int row);
    void clear();

signals:
    void added(int row);
    void removed(int row);
    void cleared();

private:
    QList<NumberEntry> m_entries;
};
