#include "numbertable.h"

#include <QCoreApplication>
#include <QVarLengthArray>

NumberTable::NumberTable(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent)
    , m_waiting(new QWidget(this))
{
    m_waiting->hide();
}

void NumberTable::showNow()
{
    executeDelayedItemsLayout();
    // A scroll bar that the new rows bring in narrows the viewport: laid out
    // now too, or the whole table would be painted again right after.
    // The bar's container asks for its layout first, then the table.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    executeDelayedItemsLayout();
    // Buttons just shown polish themselves, and ask for their paint, only
    // when the loop comes round: now, so that one paint shows them as well.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    repaint();
}

void NumberTable::setCellWidgetMaker(int column, std::function<QWidget *()> make)
{
    m_makerColumn = column;
    m_make = std::move(make);
}

void NumberTable::makeCellWidget(int row)
{
    if (!m_make)
        return;
    const QModelIndex index = model()->index(row, m_makerColumn);
    if (index.isValid() && !indexWidget(index))
        setIndexWidget(index, m_make());
}

void NumberTable::makeCellWidgetIfInView(int row)
{
    if (m_make && rowViewportPosition(row) < viewport()->height())
        makeCellWidget(row);
}

void NumberTable::updateEditorGeometries()
{
    QVarLengthArray<QWidget *, 64> inView;
    const int first = rowAt(0);
    if (first >= 0) {
        int last = rowAt(viewport()->height() - 1);
        if (last < 0)
            last = rowCount() - 1;
        QStyleOptionViewItem option = viewOptions();
        for (int row = first; row <= last; ++row) {
            makeCellWidget(row);
            for (int column = 0; column < columnCount(); ++column) {
                const QModelIndex index = model()->index(row, column);
                QWidget *widget = indexWidget(index);
                if (!widget)
                    continue;
                if (widget->parentWidget() != viewport())
                    widget->setParent(viewport());
                option.rect = visualRect(index);
                itemDelegate(index)->updateEditorGeometry(widget, option, index);
                widget->show();
                inView.append(widget);
            }
        }
    }
    const QObjectList children = viewport()->children();
    for (QObject *child : children) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && !widget->isWindow() && !inView.contains(widget))
            widget->setParent(m_waiting);
    }
}

void NumberTable::scrollContentsBy(int dx, int dy)
{
    QTableWidget::scrollContentsBy(dx, dy);
    // Rows that came into view need their widgets now, for this paint.
    updateEditorGeometries();
}

void NumberTable::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // Rows appended below move no other row; the view's delayed layout places
    // the widgets once the batch is in.
    if (end != rowCount() - 1)
        QTableWidget::rowsInserted(parent, start, end);
}
