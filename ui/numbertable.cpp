#include "numbertable.h"

#include "numberkey.h"

#include "numbercommands.h"
#include "trace.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QVarLengthArray>

#include <utility>

NumberTable::NumberTable(int rows, int columns, QWidget *parent)
    : QTableWidget(rows, columns, parent)
    , m_waiting(new QWidget(this))
{
    m_waiting->hide();
    // QTableView lays the whole view out, and paints it, for every new row
    // count; rowCountChangedTo() spares rows appended below the view.
    disconnect(verticalHeader(), SIGNAL(sectionCountChanged(int, int)), this, SLOT(rowCountChanged(int, int)));
    connect(verticalHeader(), &QHeaderView::sectionCountChanged, this, &NumberTable::rowCountChangedTo);
}

void NumberTable::rowCountChangedTo(int oldCount, int newCount)
{
    if (m_layoutHeld && m_onlyAppended && newCount > oldCount && rowViewportPosition(oldCount) >= viewport()->height())
        return;
    // Else the view waits for its delayed layout: it does not paint rows
    // going into view one by one meanwhile.
    rowCountChanged(oldCount, newCount);
}

bool NumberTable::layOutAdded()
{
    m_layoutHeld = false;
    if (m_onlyAppended) {
        // Rows appended below the view change nothing in it but the scroll
        // bar: the view is neither laid out nor painted again for them.
        const int first = std::exchange(m_firstAppended, -1);
        if (first < 0)
            return false; // laid out since
        if (rowViewportPosition(first) >= viewport()->height()) {
            updateGeometries();
            return false;
        }
    }
    // The window is painted in a later turn, in paintNow(), not by the
    // update the layout asks for as soon as the loop comes round.
    if (!m_paintHeld) {
        m_paintHeld = true;
        window()->installEventFilter(this);
    }
    doItemsLayout();
    // A scroll bar that the new rows bring in narrows the viewport: laid out
    // now too, or the whole table would be painted again right after.
    // The bar's container asks for its layout first, then the table.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    executeDelayedItemsLayout();
    // Buttons just shown polish themselves only when the loop comes round:
    // now, with the rest of the layout.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::PolishRequest);
    return true;
}

void NumberTable::paintNow()
{
    if (m_paintHeld) {
        m_paintHeld = false;
        window()->removeEventFilter(this);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateLater);
    viewport()->repaint();
}

bool NumberTable::eventFilter(QObject *watched, QEvent *event)
{
    if (m_paintHeld && watched == window() && event->type() == QEvent::UpdateRequest)
        return true; // what it would paint stays marked, for paintNow()
    return QTableWidget::eventFilter(watched, event);
}

void NumberTable::doItemsLayout()
{
    if (m_layoutHeld)
        return; // layOutAdded() does it
    QTableWidget::doItemsLayout();
    m_onlyAppended = true;
    m_firstAppended = -1;
}

void NumberTable::reset()
{
    m_onlyAppended = false;
    QTableWidget::reset();
}

void NumberTable::setCellWidgetMaker(int column, std::function<QWidget *(int)> make)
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
        setIndexWidget(index, m_make(row));
}

void NumberTable::makeCellWidgetIfInView(int row)
{
    // Held, the layout in layOutAdded() makes it, in its place: one made now
    // would be shown where it is not yet placed, and painted twice.
    if (m_make && !m_layoutHeld && rowViewportPosition(row) < viewport()->height())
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
    if (end != rowCount() - 1) {
        m_onlyAppended = false;
        QTableWidget::rowsInserted(parent, start, end);
    } else if (m_firstAppended < 0) {
        m_firstAppended = start;
    }
}

void NumberTable::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    m_onlyAppended = false;
    QTableWidget::rowsAboutToBeRemoved(parent, start, end);
}

void NumberTable::showNumbers(const NumberList &list)
{
    setColumnCount(5);
    setAccessibleName(QStringLiteral("手机号码列表"));
    setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("手机号码"), QStringLiteral("号码状态"),
                               QStringLiteral("国家"), QStringLiteral("阅读短信")});
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setUpNumberList(this);
    setShowGrid(true);
    setCellWidgetMaker(4, [this, &list](int row) {
        auto *read = new QPushButton(QStringLiteral("阅读短信"));
        // A screen reader says which number it reads.
        read->setAccessibleName(QStringLiteral("阅读短信 %1").arg(numberOf(list.at(row).手机号)));
        // Focus on a cell's widget makes its row the current one: a click
        // while a read is on its way would move the selection after all.
        read->setFocusPolicy(Qt::NoFocus);
        connect(read, &QPushButton::clicked, this, [this, read] {
            // A row's own button reads that row, wherever the row has gone since.
            for (int row = 0; row < rowCount(); ++row) {
                if (cellWidget(row, 4) == read) {
                    emit readClicked(row);
                    return;
                }
            }
        });
        return read;
    });
    connect(&list, &NumberList::added, this, [this, &list](int row) { showRow(list, row); });
    connect(&list, &NumberList::removed, this, [this](int row) { removeRow(row); });
    connect(&list, &NumberList::cleared, this, [this] { setRowCount(0); });
    setRowCount(0);
    for (int row = 0; row < list.size(); ++row)
        showRow(list, row);
}

void NumberTable::showRow(const NumberList &list, int row)
{
    const NumberEntry entry = list.at(row);
    trace(kTraceEntry, {entry.手机号, entry.状态, entry.国家});
    insertRow(row);
    const QString texts[] = {QString::number(row + 1), numberOf(entry.手机号), entry.状态, entry.国家};
    // The built-in site's rows say nothing: a single site's program looks as it did.
    const QString site = siteOf(entry.手机号);
    const QString from
        = site.isEmpty() ? QString() : QStringLiteral("来自网站 %1").arg(m_siteName ? m_siteName(site) : site);
    for (int column = 0; column < 4; ++column) {
        auto *item = new QTableWidgetItem(texts[column]);
        if (!from.isEmpty())
            item->setToolTip(from);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        setItem(row, column, item);
    }
    // Its button comes when the row is first in view.
    makeCellWidgetIfInView(row);
}
