#pragma once

#include <QTableWidget>

// The number table. QAbstractItemView keeps every cell widget shown and
// re-places all of them on each layout pass, and Qt walks every child of the
// viewport when it paints or looks for the widget under the mouse; with a
// button in each of thousands of rows, each page of rows would cost more than
// the last. Here only the rows in view have their widgets in the viewport,
// placed as the view would place them; the others wait hidden outside it.
// Every child widget of the viewport is taken for a cell widget: this table
// edits nothing in place.
class NumberTable : public QTableWidget
{
    Q_OBJECT
public:
    NumberTable(int rows, int columns, QWidget *parent = nullptr);

    // Lays out the rows added since the last layout and paints what is in
    // view, now rather than in the loop's next turns.
    void showNow();

protected:
    void updateEditorGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;

private:
    QWidget *m_waiting; // hidden holder of the cell widgets out of view
};
