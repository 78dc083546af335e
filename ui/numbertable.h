#pragma once

#include "numberlist.h"

#include <QTableWidget>

#include <functional>

// The number table. QAbstractItemView keeps every cell widget shown and
// re-places all of them on each layout pass, and Qt walks every child of the
// viewport when it paints or looks for the widget under the mouse; with a
// button in each of thousands of rows, each page of rows would cost more than
// the last. Here only the rows in view have their widgets in the viewport,
// placed as the view would place them; the others wait hidden outside it.
// Every child widget of the viewport is taken for a cell widget: this table
// edits nothing in place. A column's widgets can be made as their rows first
// come into view, so that rows nobody scrolls to cost no widget at all.
class NumberTable : public QTableWidget
{
    Q_OBJECT
public:
    NumberTable(int rows, int columns, QWidget *parent = nullptr);

    // Lays out the rows appended since the last call, now rather than in the
    // loop's next turns, and says whether the view needs painting: not for
    // rows that went in below it. When it does, the view is not painted
    // until paintNow().
    bool layOutAdded();
    // Paints what is in view now, once, whatever asked for it.
    void paintNow();
    // Rows are being appended and layOutAdded() follows in a later turn:
    // until then they bring no layout of the view, nor the paint with it.
    void holdLayout() { m_layoutHeld = true; }
    void doItemsLayout() override;
    void reset() override;
    // make gives the widget of a cell of column, for each row once it is in
    // view; it gets the row.
    void setCellWidgetMaker(int column, std::function<QWidget *(int)> make);
    // Gives the row its widget now if it is in view: a row just added.
    // While the layout is held, layOutAdded() does.
    void makeCellWidgetIfInView(int row);

    // Shows list from now on, a row for each of its numbers as they come and
    // go (ID, number, status, country), with a "阅读短信" button that tells
    // readClicked() its row, as the main window's number list. list outlives
    // the table.
    void showNumbers(const NumberList &list);
    // What a site's numbers say in their tooltip: where they come from.
    void setSiteNames(std::function<QString(const QString &id)> nameOf) { m_siteName = std::move(nameOf); }

signals:
    void readClicked(int row);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void updateEditorGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;

private:
    void makeCellWidget(int row);
    void rowCountChangedTo(int oldCount, int newCount);
    void showRow(const NumberList &list, int row);

    std::function<QString(const QString &)> m_siteName;
    QWidget *m_waiting; // hidden holder of the cell widgets out of view
    bool m_layoutHeld = false;
    bool m_paintHeld = false; // the window's paint waits for paintNow()
    // Since the view was last laid out: the first row appended (-1 for none),
    // and whether nothing but appending changed the rows.
    int m_firstAppended = -1;
    bool m_onlyAppended = false;
    int m_makerColumn = -1;
    std::function<QWidget *(int)> m_make;
};
