#include "pickermodel.h"

#include "numberkey.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <algorithm>

namespace {

QString textOf(const PickerRow &row, const PickerView &view, int column)
{
    switch (column) {
    case PickerModel::NumberColumn:
        return numberOf(row.entry.手机号);
    case PickerModel::CountryColumn:
        return row.entry.国家;
    case PickerModel::LatestColumn:
        return view.latest;
    case PickerModel::LastDayColumn:
        return lastDayText(view);
    case PickerModel::ServicesColumn:
        return view.services.join(QStringLiteral(", "));
    default:
        return {};
    }
}

} // namespace

PickerModel::PickerModel(const PickerSession &session, QObject *parent)
    : QAbstractTableModel(parent)
    , m_session(session)
{
    connect(&session, &PickerSession::aboutToReset, this, [this] {
        if (m_shown)
            beginResetModel();
    });
    connect(&session, &PickerSession::reset, this, [this] {
        if (m_shown)
            endResetModel();
    });
    connect(&session, &PickerSession::rowChanged, this, &PickerModel::rowChanged);
    connect(&session, &PickerSession::choiceChanged, this, [this](int before, int now) {
        if (!m_shown)
            return;
        for (int changed : {before, now})
            if (changed >= 0 && changed < m_session.rowCount())
                emit dataChanged(index(changed, 0), index(changed, ColumnCount - 1), {Qt::FontRole});
    });
}

void PickerModel::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    beginResetModel();
    m_shown = shown;
    endResetModel();
}

void PickerModel::rowChanged(int row, PickerSession::Changes changes)
{
    if (!m_shown)
        return;
    int first = ColumnCount;
    int last = -1;
    const auto include = [&](int column) {
        first = std::min(first, column);
        last = std::max(last, column);
    };
    if (changes & PickerSession::Whole) {
        include(0);
        include(ColumnCount - 1);
    }
    if (changes & PickerSession::LatestText)
        include(LatestColumn);
    if (changes & PickerSession::LastDayText)
        include(LastDayColumn);
    if (changes & PickerSession::ServicesText)
        include(ServicesColumn);
    // The row's first column in the range has the order look at the row again.
    if (last >= 0)
        emit dataChanged(index(row, first), index(row, last));
}

int PickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_shown ? 0 : m_session.rowCount();
}

int PickerModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const PickerView &view = m_session.view(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return textOf(m_session.row(index.row()), view, index.column());
    case Qt::ToolTipRole:
        return view.why.isEmpty() ? QVariant() : QVariant(view.why);
    case Qt::ForegroundRole:
        // Used lately by the service the user wants, or refused by it: greyed.
        return (view.usedByWanted && !view.brought) || view.refused
            ? QVariant(QGuiApplication::palette().color(QPalette::Disabled, QPalette::Text))
            : QVariant();
    case Qt::TextAlignmentRole:
        // A list of names reads from its start; the short columns centred.
        return index.column() == ServicesColumn ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                : int(Qt::AlignHCenter | Qt::AlignVCenter);
    case Qt::FontRole:
        if (index.row() == m_session.choice()) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

QVariant PickerModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QString kHeaders[ColumnCount]
        = {QStringLiteral("手机号码"), QStringLiteral("国家"), QStringLiteral("最近短信"), QStringLiteral("24小时短信"),
           QStringLiteral("用过的服务")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return kHeaders[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

PickerOrder::PickerOrder(PickerModel *model, QObject *parent)
    : QSortFilterProxyModel(parent)
    , m_session(model->session())
{
    setSourceModel(model);
    setDynamicSortFilter(true);
    sort(PickerModel::NumberColumn);
    connect(&m_session, &PickerSession::countryChanged, this, &PickerOrder::invalidateFilter);
}

bool PickerOrder::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Ages at one instant: rows are made anew at different times.
    const PickerView &a = m_session.view(left.row());
    const PickerView &b = m_session.view(right.row());
    const qint64 ageA = m_session.orderAge(left.row());
    const qint64 ageB = m_session.orderAge(right.row());
    if (shownBefore(a, ageA, b, ageB))
        return true;
    if (shownBefore(b, ageB, a, ageA))
        return false;
    // Ties keep the main table's order, so that one row's move is where a
    // full sort would put it.
    return left.row() < right.row();
}

bool PickerOrder::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    const QString &country = m_session.country();
    return country.isEmpty() || m_session.row(sourceRow).country == country;
}
