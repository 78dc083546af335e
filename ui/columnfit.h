#pragma once

#include <QStringList>
#include <QStyledItemDelegate>
#include <QVector>

class QTableView;

// Cells with room on both sides of their text, whose tooltip gives the whole
// text when the column cuts it short (with the model's own tooltip, if any).
class RoomyCells : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Room on each side of a cell's text, on top of the style's own margin.
    static constexpr int kRoom = 6;

    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    // Whether text, in option's font, is cut short in a cell of option's width.
    static bool isCut(const QStyleOptionViewItem &option, const QString &text);
};

// Gives view's cells their room, and each column but spare the width of its
// header and of the longest of its texts (texts[column], in bold, as the
// view's chosen rows show them), so that no header runs into the next; spare
// takes what is left once the others fit.
void fitColumns(QTableView *view, int spare, const QVector<QStringList> &texts);
