#include "recordmodel.h"

#include <QBrush>
#include <QColor>
#include <QPalette>
#include <QSet>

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
            m_atEnd = atEnd;
            m_fetching = false;
            endResetModel();
            emit rowsShown();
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

void RecordModel::refresh()
{
    ++*m_generation;
    m_fetching = true;
    const int asked = m_generation->load();
    m_record.fetch(
        m_query, nullptr, std::max(kPage, int(m_rows.size())), this,
        [this, asked](const QList<KeptMessage> &rows, bool atEnd) {
            if (asked != m_generation->load())
                return;
            m_fetching = false;
            merge(rows, atEnd);
            emit rowsShown();
        },
        staleCheck());
    count();
}

void RecordModel::merge(const QList<KeptMessage> &fresh, bool atEnd)
{
    // Both lists run newest first: new rows go in where they belong, gone
    // ones leave, changed ones change; the selection and the place scrolled
    // to stay with their rows.
    QSet<qint64> freshIds;
    for (const KeptMessage &m : fresh)
        freshIds.insert(m.id);
    int j = 0;
    for (int i = 0; i < fresh.size();) {
        int gone = j;
        while (gone < m_rows.size() && !freshIds.contains(m_rows[gone].id))
            ++gone;
        if (gone > j) {
            beginRemoveRows({}, j, gone - 1);
            m_rows.erase(m_rows.begin() + j, m_rows.begin() + gone);
            endRemoveRows();
        }
        if (j < m_rows.size() && m_rows[j].id == fresh[i].id) {
            if (!(m_rows[j] == fresh[i])) {
                m_rows[j] = fresh[i];
                emit dataChanged(index(j, 0), index(j, ColumnCount - 1));
            }
            ++i;
            ++j;
            continue;
        }
        // A run of new rows, in one go.
        int end = i;
        while (end < fresh.size() && !(j < m_rows.size() && m_rows[j].id == fresh[end].id))
            ++end;
        beginInsertRows({}, j, j + end - i - 1);
        for (int k = i; k < end; ++k)
            m_rows.insert(j + k - i, fresh[k]);
        endInsertRows();
        j += end - i;
        i = end;
    }
    // Past what was read again: rows beyond its limit stay; with all read, none are left.
    if (atEnd && j < m_rows.size()) {
        beginRemoveRows({}, j, m_rows.size() - 1);
        m_rows.erase(m_rows.begin() + j, m_rows.end());
        endRemoveRows();
    }
    m_atEnd = m_atEnd || atEnd;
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
            return m.number;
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
                endInsertRows();
            }
            emit rowsShown();
        },
        staleCheck());
}
