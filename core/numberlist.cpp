/*
 * Each change is made before its signal goes out, so a slot finds the list already changed.
 */
#include "numberlist.h"

void NumberList::append(const NumberEntry &entry)
{
    m_entries.append(entry);
    emit added(size() - 1);
}

void NumberList::removeAt(int row)
{
    if (row < 0 || row >= size())
        return;
    m_entries.removeAt(row);
    emit removed(row);
}

void NumberList::clear()
{
    m_entries.clear();
    emit cleared();
}
