#pragma once

#include "messagerecord.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>

#include <atomic>
#include <memory>

// The kept messages a query finds, newest first, fetched from the record a
// page at a time as the view scrolls: opening it costs one page, whatever
// the record holds. Every fetch runs on the record's thread; a query typed
// over before it ran is skipped there.
class RecordModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NumberColumn, TimeColumn, ServiceColumn, CodeColumn, TextColumn, ColumnCount };
    static constexpr int kPage = 200;
    // What a cell shows of a long text; the tooltip shows more.
    static constexpr int kShownChars = 160;

    // record outlives the model.
    explicit RecordModel(MessageRecord &record, QObject *parent = nullptr);
    ~RecordModel() override;

    // Shows query's messages from the newest.
    void setQuery(const RecordQuery &query);
    const RecordQuery &query() const { return m_query; }
    // Messages of number were kept or forgotten: its rows are read again, as
    // far down as the view has loaded, and only the rows that changed change.
    // Numbers written meanwhile wait their turn; none is lost.
    void refresh(const QString &number);
    const KeptMessage &message(int row) const { return m_rows.at(row); }
    // Rows of the whole query; -1 until counted.
    int total() const { return m_total; }
    bool isFetching() const { return m_fetching; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    // Rows came (the first page of a query, or more).
    void rowsShown();
    void totalChanged();

private:
    MessageRecord::Stale staleCheck() const;
    void refreshNext();
    // fresh: number's newest rows, all of them when complete.
    void merge(const QString &number, const QList<KeptMessage> &fresh, bool complete);
    void count();

    MessageRecord &m_record;
    RecordQuery m_query;
    QList<KeptMessage> m_rows;
    int m_total = -1;
    bool m_atEnd = true;
    bool m_fetching = false;
    QSet<QString> m_unread;        // numbers written since their rows were read
    QHash<QString, int> m_shownOf; // rows shown per number
    // Read on the record's thread: which query is the live one.
    std::shared_ptr<std::atomic<int>> m_generation = std::make_shared<std::atomic<int>>(0);
};

// A message's text on one line, as a cell shows it.
QString oneLine(const QString &text, int maxChars);
