#pragma once

#include <QTableWidget>

// The number table. QAbstractItemView re-places the widget of every row on each
// inserted row, which grows with the square of the row count while rows pour
// in. Appended rows move no existing row, and the view's delayed layout places
// all widgets once per event-loop turn, so appending skips that pass.
class NumberTable : public QTableWidget
{
    Q_OBJECT
public:
    using QTableWidget::QTableWidget;

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
};
