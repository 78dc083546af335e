#include "numbertable.h"

void NumberTable::rowsInserted(const QModelIndex &parent, int start, int end)
{
    if (end != rowCount() - 1)
        QTableWidget::rowsInserted(parent, start, end);
}
