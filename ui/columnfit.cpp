#include "columnfit.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QSet>
#include <QTableView>
#include <QToolTip>

#include <algorithm>

namespace {

// The style's margin either side of an item's text.
int styleMargin(const QWidget *widget)
{
    const QStyle *style = widget ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

// Room between two headers' texts, beyond the style's own.
constexpr int kHeaderRoom = 10;

} // namespace

void RoomyCells::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem whole(option);
    initStyleOption(&whole, index);
    const QWidget *widget = option.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // The background and selection fill the whole cell; the text keeps off its edges.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &whole, painter, widget);
    QStyleOptionViewItem inner(whole);
    inner.rect.adjust(kRoom, 0, -kRoom, 0);
    style->drawControl(QStyle::CE_ItemViewItem, &inner, painter, widget);
}

QSize RoomyCells::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    return QStyledItemDelegate::sizeHint(option, index) + QSize(2 * kRoom, 0);
}

// With a style margin of 3, a cell 100 pixels wide leaves 100 - 2 * (6 + 3) = 82 for text: 82
// pixels fit, 83 are cut.
bool RoomyCells::isCut(const QStyleOptionViewItem &option, const QString &text)
{
    const int room = option.rect.width() - 2 * (kRoom + styleMargin(option.widget));
    return QFontMetrics(option.font).horizontalAdvance(text) > room;
}

bool RoomyCells::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                           const QModelIndex &index)
{
    if (!event || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem shown(option);
    initStyleOption(&shown, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    QString tip = index.data(Qt::ToolTipRole).toString();
    // The cell's text goes above the model's tooltip, unless that tooltip already contains it. A
    // cut "abc" with the tooltip "xyz" gives two lines, "abc" and "xyz".
    if (!text.isEmpty() && !tip.contains(text) && isCut(shown, text))
        tip = tip.isEmpty() ? text : text + QLatin1Char('\n') + tip;
    if (tip.isEmpty()) {
        QToolTip::hideText();
        return true;
    }
    QToolTip::showText(event->globalPos(), tip, view, view->visualRect(index));
    return true;
}

void fitColumns(QTableView *view, int spare, const QVector<QStringList> &texts)
{
    if (!qobject_cast<RoomyCells *>(view->itemDelegate()))
        view->setItemDelegate(new RoomyCells(view));
    QHeaderView *header = view->horizontalHeader();
    QFont bold = view->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    // The style rounds its text rectangle and elides at the last pixel: a
    // few to spare keep a text that fits whole.
    const int cellRoom = 2 * (RoomyCells::kRoom + styleMargin(view)) + 4;
    for (int column = 0; column < header->count(); ++column) {
        int width = header->sectionSizeHint(column) + kHeaderRoom;
        if (column == spare) {
            header->setSectionResizeMode(column, QHeaderView::Stretch);
            continue;
        }
        // Each text measured once: a column of countries holds few.
        QSet<QString> measured;
        for (const QString &text : texts.value(column)) {
            if (measured.contains(text))
                continue;
            measured.insert(text);
            width = std::max(width, metrics.horizontalAdvance(text) + cellRoom);
        }
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, width);
    }
}
