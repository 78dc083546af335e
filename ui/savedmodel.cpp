#include "savedmodel.h"

#include "numberkey.h"

#include "messagerecord.h"
#include "savedwatch.h"
#include "siteclock.h"
#include "takehistory.h"

#include <QFont>
#include <QSet>

// watch and record may be null: the cells they feed then stay blank. The store is held by
// reference and has to outlive the model.
SavedNumbersModel::SavedNumbersModel(SavedNumbers &store, SavedWatch *watch, MessageRecord *record, QObject *parent)
    : QAbstractTableModel(parent)
    , m_store(store)
    , m_watch(watch)
    , m_record(record)
{
    // A change from any window of ours, once the change is over.
    connect(&m_store, &SavedNumbers::changed, this, &SavedNumbersModel::sync, Qt::QueuedConnection);
    if (m_watch)
        connect(m_watch, &SavedWatch::numberChanged, this, &SavedNumbersModel::watchChanged);
    if (m_record)
        connect(m_record, &MessageRecord::written, this, [this](const QString &number) {
            // Messages can be written for a number that has no row here; the negative row is then
            // ignored.
            const int row = rowOf(number);
            if (row >= 0)
                rowChanged(row, RecordColumn, RecordColumn);
        });
    sync();
}

QString SavedNumbersModel::numberAt(int row) const
{
    return row >= 0 && row < int(m_rows.size()) ? m_rows[size_t(row)].number : QString();
}

SavedRowView SavedNumbersModel::viewOf(const QString &number) const
{
    if (!m_watch)
        return {};
    return savedRowView(number, m_watch->watched(number), m_watch->clock());
}

void SavedNumbersModel::sync()
{
    QSet<QString> kept;
    for (const SavedNumber &n : m_store.numbers())
        kept.insert(n.number);
    // Goes from the end so that a removal shifts only rows already visited: with A, B, C and B
    // gone, row 1 is removed and row 0 is still A.
    for (int row = int(m_rows.size()) - 1; row >= 0; --row) {
        if (kept.contains(m_rows[size_t(row)].number))
            continue;
        beginRemoveRows({}, row, row);
        m_rows.erase(m_rows.begin() + row);
        endRemoveRows();
    }
    // The removals shifted rows, and the loop below relies on the map to tell which numbers are
    // new.
    reindex();
    for (const SavedNumber &n : m_store.numbers()) {
        if (m_rowOf.contains(n.number))
            continue;
        // New rows go to the end first; reorder() then moves them to their place.
        const int row = int(m_rows.size());
        beginInsertRows({}, row, row);
        m_rows.push_back({n.number, viewOf(n.number), n});
        m_rowOf.insert(n.number, row);
        endInsertRows();
    }
    reorder();
    // Only the cells that changed: an open editor keeps what is being typed.
    for (int at = 0; at < int(m_rows.size()); ++at) {
        Row &row = m_rows[size_t(at)];
        setView(at, viewOf(row.number));
        const SavedNumber *saved = m_store.find(row.number);
        if (!saved)
            continue;
        if (saved->country != row.saved.country || saved->savedAt != row.saved.savedAt)
            rowChanged(at, CountryColumn, SavedColumn);
        if (saved->note != row.saved.note)
            rowChanged(at, NoteColumn, NoteColumn);
        row.saved = *saved;
    }
}

// A view depends on the clock as well as on the watch, so it can change without news. The order is
// left alone, since savedOrder() is given no clock.
void SavedNumbersModel::clockMoved()
{
    for (int row = 0; row < int(m_rows.size()); ++row) {
        setView(row, viewOf(m_rows[size_t(row)].number));
    }
}

void SavedNumbersModel::watchChanged(const QString &number)
{
    const int row = rowOf(number);
    if (row < 0)
        return;
    setView(row, viewOf(number));
    // News that came or went moves it.
    reorder();
}

void SavedNumbersModel::reorder()
{
    const QStringList order = savedOrder(
        m_store.numbers(), [this](const QString &number) { return m_watch ? m_watch->watched(number) : nullptr; });
    // Most calls move nothing, and comparing first spares the views a layout change.
    bool same = order.size() == int(m_rows.size());
    for (int row = 0; same && row < order.size(); ++row)
        same = order[row] == m_rows[size_t(row)].number;
    if (same)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<Row> rows;
    rows.reserve(m_rows.size());
    for (const QString &number : order) {
        const int at = rowOf(number);
        if (at >= 0)
            rows.push_back(m_rows[size_t(at)]);
    }
    // Read after layoutAboutToBeChanged, because views and proxies may create persistent indexes
    // in answer to it.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    QHash<QString, int> newRow;
    for (int row = 0; row < int(rows.size()); ++row)
        newRow.insert(rows[size_t(row)].number, row);
    for (const QModelIndex &old : before) {
        // numberAt() still reads the old order here, so m_rows may be replaced only after this
        // loop. When A, B, C becomes C, A, B, an index on row 1 finds B and moves to row 2, so a
        // selection stays with its number.
        const int row = newRow.value(numberAt(old.row()), -1);
        after << (row >= 0 ? index(row, old.column()) : QModelIndex());
    }
    m_rows = std::move(rows);
    reindex();
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void SavedNumbersModel::reindex()
{
    m_rowOf.clear();
    for (int row = 0; row < int(m_rows.size()); ++row)
        m_rowOf.insert(m_rows[size_t(row)].number, row);
}

void SavedNumbersModel::rowChanged(int row, int first, int last)
{
    // A cell at a time: a view repaints all it shows for a range of cells.
    for (int column = first; column <= last; ++column)
        emit dataChanged(index(row, column), index(row, column));
}

void SavedNumbersModel::setView(int row, const SavedRowView &view)
{
    SavedRowView &shown = m_rows[size_t(row)].view;
    if (view == shown)
        return;
    const bool why = view.why != shown.why;
    // Indexed by column, so the entries must keep the order from NumberColumn to CodeColumn. A
    // changed why touches all four, as their tooltips can show it; a changed code alone touches
    // just the last.
    const bool changed[]
        = {why, why || view.latest != shown.latest || view.latestTip != shown.latestTip,
           why || view.fresh != shown.fresh || view.hasNews != shown.hasNews, why || view.code != shown.code};
    // Stored before the signals, because a receiver may call data() at once.
    shown = view;
    for (int column = NumberColumn; column <= CodeColumn; ++column)
        if (changed[column])
            rowChanged(row, column, column);
}

int SavedNumbersModel::rowCount(const QModelIndex &parent) const
{
    // Rows of a table have no children, so a valid parent has none.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SavedNumbersModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SavedNumbersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList headers{QStringLiteral("手机号码"),   QStringLiteral("最近短信"), QStringLiteral("新短信"),
                                     QStringLiteral("最新验证码"), QStringLiteral("记录"),     QStringLiteral("国家"),
                                     QStringLiteral("收藏时间"),   QStringLiteral("备注")};
    // value() gives an empty string for a section beyond the list instead of failing.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags SavedNumbersModel::flags(const QModelIndex &index) const
{
    const Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    return index.column() == NoteColumn ? flags | Qt::ItemIsEditable : flags;
}

QVariant SavedNumbersModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    const SavedNumber *saved = &row.saved;
    const SavedRowView &view = row.view;
    const int records = m_record ? m_record->count(row.number) : 0;
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (index.column()) {
        case NumberColumn:
            return numberOf(row.number);
        case LatestColumn:
            return m_watch ? view.latest : QString();
        case NewColumn:
            return view.fresh;
        case CodeColumn:
            return view.code;
        case RecordColumn:
            return records ? QString::number(records) : QString();
        case CountryColumn:
            return saved ? saved->country : QString();
        case SavedColumn:
            return saved ? saved->savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")) : QString();
        case NoteColumn:
            return m_typedNotes.contains(row.number) ? m_typedNotes.value(row.number)
                                                     : (saved ? saved->note : QString());
        default:
            return {};
        }
    case Qt::ToolTipRole:
        switch (index.column()) {
        case NumberColumn: {
            // What it was taken for, and how that went.
            const QDateTime now = m_watch ? m_watch->clock().nowUtc() : QDateTime::currentDateTimeUtc();
            const QString takes = m_takes ? takesTip(m_takes->ofNumber(row.number), now) : QString();
            return view.why.isEmpty() || takes.isEmpty() ? view.why + takes : view.why + QLatin1Char('\n') + takes;
        }
        case NewColumn:
        case CodeColumn:
            return view.why;
        case LatestColumn:
            return view.latestTip.isEmpty() ? view.why : view.latestTip;
        case RecordColumn:
            return m_record ? QStringLiteral("本机记录了这个号码的 %1 条短信").arg(records) : QVariant();
        case NoteColumn:
            return QStringLiteral("双击填写这个号码的用途");
        default:
            return {};
        }
    case Qt::FontRole:
        if (index.column() == NewColumn && view.hasNews) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    default:
        return {};
    }
}

bool SavedNumbersModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // An invalid index has column -1 and is turned away here too.
    if (role != Qt::EditRole || index.column() != NoteColumn || index.row() >= int(m_rows.size()))
        return false;
    const QString number = m_rows[size_t(index.row())].number;
    const QString note = value.toString();
    const SavedNumber *saved = m_store.find(number);
    // Compared with what the cell shows, so closing the editor without a change writes nothing.
    if (!saved || index.data().toString() == note)
        return false;
    // Has to come before the signal, since data() takes the note from here.
    m_typedNotes.insert(number, note);
    emit dataChanged(index, index);
    m_store.setNote(number, note, SavedNumbers::unlessGone(this, [this, number](const StoreOutcome &outcome) {
                        // From now on the note as the file has it.
                        m_typedNotes.remove(number);
                        // Looked up by number again: the row may have moved or gone since the note
                        // was typed.
                        const int row = rowOf(number);
                        // After a failure the typed text is no longer held, and the cell must be
                        // announced to show the stored note again.
                        if (!outcome.ok() && row >= 0)
                            rowChanged(row, NoteColumn, NoteColumn);
                        emit noteSaved(outcome);
                    }));
    return true;
}
