#include "pickermodel.h"

#include "sitetime.h"

#include <QFont>
#include <QGuiApplication>
#include <QPalette>

#include <limits>
#include <utility>

namespace {

QString textOf(const PickerRow &row, const PickerView &view, int column)
{
    switch (column) {
    case PickerModel::NumberColumn:
        return row.entry.手机号;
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

bool isAlive(const PickerView &view)
{
    return view.lastDay > 0;
}

} // namespace

PickerModel::PickerModel(const SiteClock &clock, const TakeHistory &takes, QObject *parent)
    : QAbstractTableModel(parent)
    , m_clock(clock)
    , m_offsetKnown(clock.offset().has_value())
    , m_takes(takes)
{
    // Until the zone is known no row has an age to keep in order; a better
    // bound moves every age alike.
    connect(&m_clock, &SiteClock::offsetChanged, this, [this] { updateAll(std::exchange(m_offsetKnown, true)); });
    connect(&m_takes, &TakeHistory::changed, this, [this] {
        m_facts = m_takes.factsFor(m_wanted, m_clock.nowUtc());
        updateAll(false);
        emit factsMoved();
    });
}

PickerView PickerModel::viewNow(const PickerRow &row, const QDateTime &nowUtc) const
{
    PickerView view = viewOf(row, nowUtc, m_clock.offset(), m_wanted);
    markTakes(view, row.entry.手机号, m_takes.ofNumber(row.entry.手机号), m_facts, nowUtc);
    return view;
}

void PickerModel::setNumbers(const QList<NumberEntry> &entries)
{
    beginResetModel();
    m_rows.clear();
    m_views.clear();
    m_rowOf.clear();
    m_ref = m_clock.nowUtc();
    m_orderAge.clear();
    m_dueMs.clear();
    m_checked = 0;
    m_alive = 0;
    m_best = -1;
    for (const NumberEntry &entry : entries) {
        if (m_rowOf.contains(entry.手机号))
            continue;
        m_rowOf.insert(entry.手机号, int(m_rows.size()));
        PickerRow row;
        row.entry = entry;
        m_views.push_back(viewNow(row, m_ref));
        m_rows.push_back(std::move(row));
        m_orderAge.push_back(std::numeric_limits<qint64>::max());
        m_dueMs.push_back(std::numeric_limits<qint64>::max());
    }
    endResetModel();
}

QStringList PickerModel::numbers() const
{
    QStringList out;
    out.reserve(int(m_rows.size()));
    for (const PickerRow &row : m_rows)
        out << row.entry.手机号;
    return out;
}

void PickerModel::numberRead(const QString &number, const QList<MessageEntry> &messages)
{
    const auto it = m_rowOf.constFind(number);
    if (it == m_rowOf.constEnd())
        return;
    PickerRow &row = m_rows[size_t(*it)];
    m_checked += row.state == PickerRow::State::Checking;
    row.read(messages);
    update(*it);
}

void PickerModel::numberFailed(const QString &number, const QString &why)
{
    const auto it = m_rowOf.constFind(number);
    if (it == m_rowOf.constEnd())
        return;
    PickerRow &row = m_rows[size_t(*it)];
    m_checked += row.state == PickerRow::State::Checking;
    row.state = PickerRow::State::Failed;
    row.failure = why;
    update(*it);
}

void PickerModel::setWanted(const QString &wanted)
{
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    m_facts = m_takes.factsFor(wanted, m_clock.nowUtc());
    updateAll(false);
}

void PickerModel::clockMoved()
{
    const qint64 now = m_clock.nowUtc().toMSecsSinceEpoch();
    bool moved = false;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (m_dueMs[size_t(row)] <= now) {
            update(row, true);
            moved = true;
        }
    }
    if (moved)
        emit agesMoved();
}

qint64 PickerModel::ageAt(int row, const QDateTime &nowUtc) const
{
    const PickerRow &r = m_rows[size_t(row)];
    const std::optional<int> offset = m_clock.offset();
    if (r.state != PickerRow::State::Read || r.messages.isEmpty() || !r.messages.first().at.isValid() || !offset)
        return std::numeric_limits<qint64>::max();
    return r.messages.first().at.secsTo(siteNowAt(nowUtc, *offset));
}

void PickerModel::updateAll(bool tick)
{
    for (int row = 0; row < int(m_rows.size()); ++row)
        update(row, tick);
}

void PickerModel::update(int row, bool tick)
{
    // The clock as it is now, not as it was at the last tick.
    const QDateTime now = m_clock.nowUtc();
    const PickerRow &r = m_rows[size_t(row)];
    PickerView view = viewNow(r, now);
    const std::optional<qint64> change = secondsUntilChange(r, now, m_clock.offset(), m_wanted);
    m_dueMs[size_t(row)] = change ? now.toMSecsSinceEpoch() + *change * 1000 : std::numeric_limits<qint64>::max();
    const qint64 orderAge = ageAt(row, m_ref);
    PickerView &old = m_views[size_t(row)];
    m_alive += int(isAlive(view)) - int(isAlive(old));
    const bool moves = view.usedByWanted != old.usedByWanted || view.refused != old.refused
        || view.brought != old.brought || view.rank != old.rank || (!tick && orderAge != m_orderAge[size_t(row)]);
    m_orderAge[size_t(row)] = orderAge;
    const bool everyCell = moves || view.why != old.why; // the tooltip is every cell's
    int first = ColumnCount;
    int last = -1;
    for (int column = 0; column < ColumnCount; ++column) {
        if (everyCell || textOf(m_rows[size_t(row)], view, column) != textOf(m_rows[size_t(row)], old, column)) {
            first = std::min(first, column);
            last = column;
        }
    }
    old = std::move(view);
    // The row's first column in the range has the order look at the row again.
    if (last >= 0)
        emit dataChanged(index(row, first), index(row, last));
}

int PickerModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int PickerModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PickerModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const PickerView &view = m_views[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return textOf(m_rows[size_t(index.row())], view, index.column());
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
        if (index.row() == m_best) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

void PickerModel::setBest(int row)
{
    if (row == m_best)
        return;
    const int before = m_best;
    m_best = row;
    for (int changed : {before, row})
        if (changed >= 0 && changed < int(m_rows.size()))
            emit dataChanged(index(changed, 0), index(changed, ColumnCount - 1), {Qt::FontRole});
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
    , m_model(model)
{
    setSourceModel(model);
    setDynamicSortFilter(true);
    sort(PickerModel::NumberColumn);
}

void PickerOrder::setCountry(const QString &country)
{
    if (country == m_country)
        return;
    m_country = country;
    invalidateFilter();
}

bool PickerOrder::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    // Ages at one instant: rows are made anew at different times.
    const PickerView &a = m_model->viewAt(left.row());
    const PickerView &b = m_model->viewAt(right.row());
    const qint64 ageA = m_model->orderAge(left.row());
    const qint64 ageB = m_model->orderAge(right.row());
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
    return m_country.isEmpty() || m_model->rowAt(sourceRow).entry.国家 == m_country;
}
