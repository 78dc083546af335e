#pragma once

#include <QAbstractItemView>
#include <QFont>

// A cell of an item view as its model gives it, read the way a cell of a
// table widget is.
class Cell
{
public:
    Cell(const QAbstractItemView *view, int row, int column)
        : m_index(view->model()->index(row, column))
    {
    }
    QModelIndex index() const { return m_index; }
    QString text() const { return m_index.data().toString(); }
    QString toolTip() const { return m_index.data(Qt::ToolTipRole).toString(); }
    QFont font() const { return m_index.data(Qt::FontRole).value<QFont>(); }
    // As the user's edit sets it.
    bool setText(const QString &text) const
    {
        return const_cast<QAbstractItemModel *>(m_index.model())->setData(m_index, text);
    }

private:
    QModelIndex m_index;
};

inline int rowCount(const QAbstractItemView *view)
{
    return view->model()->rowCount();
}
