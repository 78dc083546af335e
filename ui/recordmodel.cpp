#include "recordmodel.h"

#include "numberkey.h"

#include <QBrush>
#include <QColor>
#include <QHash>
#include <QPalette>
#include <QSet>

#include <algorithm>

QString oneLine(const QString &text, int maxChars)
{
    QString line = text.left(maxChars);
    for (QChar &c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    if (text.size() > maxChars)
        line += QChar(0x2026);
    return line;
}

RecordModel::RecordModel(MessageRecord &record, QObject *parent)
    : QAbstractTableModel(parent)
    , m_record(record)
{
}

RecordModel::~RecordModel()
{
    ++*m_generation; // whatever is still asked for is skipped
}

MessageRecord::Stale RecordModel::staleCheck() const
{
    return [generation = m_generation, asked = m_generation->load()] { return generation->load() != asked; };
}

void RecordModel::setQuery(const RecordQuery &query)
{
    // The rows shown stay until the new ones come: one change, no blank
    // table between two keystrokes.
    ++*m_generation;
    m_query = query;
    m_unread.clear();
    m_fetching = true;
    m_total = -1;
    emit totalChanged();
    const int asked = m_generation->load();
    m_record.fetch(
        m_query, nullptr, kPage, this,
        [this, asked](const QList<KeptMessage> &rows, bool atEnd) {
            if (asked != m_generation->load())
                return;
            beginResetModel();
            m_rows = rows;
            m_shownOf.clear();
            for (const KeptMessage &m : rows)
                ++m_shownOf[m.number];
            m_atEnd = atEnd;
            m_fetching = false;
            endResetModel();
            emit rowsShown();
            refreshNext();
        },
        staleCheck());
    count();
}

void RecordModel::count()
{
    // Without a search the record's own counts tell: a count of every row
    // is one step SQLite cannot stop, and would hold up the next search.
    if (m_query.search.isEmpty()) {
        int total = 0;
        if (m_query.number.isEmpty()) {
            for (const int n : m_record.counts())
                total += n;
        } else {
            total = m_record.count(m_query.number);
        }
        m_total = total;
        emit totalChanged();
        return;
    }
    m_record.countOf(
        m_query, this,
        [this, asked = m_generation->load()](int total) {
            if (asked != m_generation->load())
                return;
            m_total = total;
            emit totalChanged();
        },
        staleCheck());
}

void RecordModel::refresh(const QString &number)
{
    if (!m_query.number.isEmpty() && m_query.number != number)
        return;
    m_unread.insert(number);
    if (!m_fetching)
        refreshNext();
}

void RecordModel::refreshNext()
{
    // One request at a time: a page fetched as the view scrolls and a
    // number read again never cross.
    if (m_unread.isEmpty() || m_fetching)
        return;
    RecordQuery query = m_query;
    query.number = *m_unread.constBegin();
    m_unread.erase(m_unread.begin());
    // A page read brings fewer new messages than a page of rows.
    const int limit = m_shownOf.value(query.number) + kPage;
    m_fetching = true;
    m_record.fetch(
        query, nullptr, limit, this,
        [this, asked = m_generation->load(), number = query.number, limit](const QList<KeptMessage> &rows, bool) {
            if (asked != m_generation->load())
                return;
            m_fetching = false;
            merge(number, rows, rows.size() < limit);
            emit rowsShown();
            count();
            refreshNext();
        },
        staleCheck());
}

namespace {
// Whether a shows above b: newest first, the later kept first within a time.
bool above(const KeptMessage &a, const KeptMessage &b)
{
    return a.at > b.at || (a.at == b.at && a.id > b.id);
}
} // namespace

void RecordModel::merge(const QString &number, const QList<KeptMessage> &fresh, bool complete)
{
    // Only number's rows change: changed ones in place, gone ones leave, new
    // ones go where they belong, each found by its place in the order rather
    // than by a walk through every row shown. The selection and the place
    // scrolled to stay with their rows.
    const auto placeOf = [this](const KeptMessage &m, int from) {
        return int(std::lower_bound(m_rows.cbegin() + from, m_rows.cend(), m, above) - m_rows.cbegin());
    };
    // New rows below the last one loaded come as the view scrolls to them.
    const bool bounded = !m_atEnd && !m_rows.isEmpty();
    QList<KeptMessage> added;
    int found = 0;
    for (const KeptMessage &m : fresh) {
        const int at = placeOf(m, 0);
        if (at < m_rows.size() && m_rows[at].id == m.id) {
            ++found;
            if (!(m_rows[at] == m)) {
                m_rows[at] = m;
                emit dataChanged(index(at, 0), index(at, ColumnCount - 1));
            }
        } else if (!bounded || above(m, m_rows.constLast())) {
            added << m;
        }
    }
    if (found < m_shownOf.value(number)) {
        // Some were forgotten: the rows fresh reaches past that it lacks.
        QSet<qint64> kept;
        for (const KeptMessage &m : fresh)
            kept.insert(m.id);
        for (int r = m_rows.size() - 1; r >= 0; --r) {
            const KeptMessage &m = m_rows[r];
            if (m.number == number && !kept.contains(m.id)
                && (complete || (!fresh.isEmpty() && above(m, fresh.constLast())))) {
                beginRemoveRows({}, r, r);
                m_rows.removeAt(r);
                --m_shownOf[number];
                endRemoveRows();
            }
        }
    }
    // added runs newest first, so each goes below the one before: runs that
    // share a place go in together.
    int at = 0;
    for (int from = 0; from < added.size();) {
        at = placeOf(added[from], at);
        int to = from + 1;
        while (to < added.size() && (at == m_rows.size() || above(added[to], m_rows[at])))
            ++to;
        beginInsertRows({}, at, at + to - from - 1);
        for (int k = from; k < to; ++k)
            m_rows.insert(at + k - from, added[k]);
        m_shownOf[number] += to - from;
        endInsertRows();
        at += to - from;
        from = to;
    }
}

int RecordModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows.size();
}

int RecordModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant RecordModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const KeptMessage &m = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NumberColumn:
            return numberOf(m.number);
        case TimeColumn:
            return m.onPage ? m.time : m.time + QStringLiteral("  网站上已没有");
        case ServiceColumn:
            return m.service;
        case CodeColumn:
            return m.code;
        case TextColumn:
            return oneLine(m.text, kShownChars);
        }
        break;
    case Qt::ToolTipRole:
        if (index.column() == TextColumn)
            return oneLine(m.text, 2000);
        if (!m.onPage)
            return QStringLiteral("网站上这个号码的页面已没有这条短信，只在本机的记录里");
        break;
    case Qt::ForegroundRole:
        if (!m.onPage)
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        break;
    case Qt::TextAlignmentRole:
        if (index.column() != TextColumn)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
}

QVariant RecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList headers{QStringLiteral("号码"), QStringLiteral("时间"), QStringLiteral("服务"),
                                     QStringLiteral("验证码"), QStringLiteral("内容")};
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool RecordModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_atEnd && !m_fetching;
}

void RecordModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    m_fetching = true;
    const int asked = m_generation->load();
    m_record.fetch(
        m_query, m_rows.isEmpty() ? nullptr : &m_rows.constLast(), kPage, this,
        [this, asked](const QList<KeptMessage> &rows, bool atEnd) {
            if (asked != m_generation->load())
                return;
            m_fetching = false;
            m_atEnd = atEnd;
            if (!rows.isEmpty()) {
                beginInsertRows({}, m_rows.size(), m_rows.size() + rows.size() - 1);
                m_rows += rows;
                for (const KeptMessage &m : rows)
                    ++m_shownOf[m.number];
                endInsertRows();
            }
            emit rowsShown();
            refreshNext();
        },
        staleCheck());
}
