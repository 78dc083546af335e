#pragma once

#include "pickerrows.h"
#include "siteclock.h"
#include "takehistory.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QTimer>

#include <optional>
#include <vector>

// The number picker's rows, in the main table's order; PickerOrder shows
// them sorted and filtered. A result, a tick of the clock or a wanted service
// changes only the rows and columns whose texts it changes. Each row is made
// from the site's clock as it is then, and again when time alone would change
// it: no age shown is short by more than a tick.
class PickerModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NumberColumn, CountryColumn, LatestColumn, LastDayColumn, ServicesColumn, ColumnCount };

    // Ages are read from clock, and what the user's takes taught from
    // takes; both outlive the model.
    PickerModel(const SiteClock &clock, const TakeHistory &takes, QObject *parent = nullptr);

    // Starts over with these numbers (the first row of each), none read yet.
    void setNumbers(const QList<NumberEntry> &entries);
    void numberRead(const QString &number, const QList<MessageEntry> &messages);
    void numberFailed(const QString &number, const QString &why);
    void setWanted(const QString &wanted);
    // Time went by: the rows that time changes are made again.
    void clockMoved();

    const PickerRow &rowAt(int row) const { return m_rows[size_t(row)]; }
    const PickerView &viewAt(int row) const { return m_views[size_t(row)]; }
    // What the wanted service's takes taught, as of the last change.
    const ServiceFacts &facts() const { return m_facts; }
    // The row of a number; -1 when it has none.
    int rowOf(const QString &number) const { return m_rowOf.value(number, -1); }
    // The newest message's age at one instant fixed for the list, the order's key.
    qint64 orderAge(int row) const { return m_orderAge[size_t(row)]; }
    QStringList numbers() const;
    // The row "用这个号码" would take, in bold; -1 for none.
    void setBest(int row);
    int best() const { return m_best; }
    // Numbered rows that have been read or failed, and those alive (a
    // message in the last 24 hours).
    int checked() const { return m_checked; }
    int alive() const { return m_alive; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // Time changed some rows: the counts and the choice may have moved.
    void agesMoved();
    // A take ended: the facts and the choice may have moved.
    void factsMoved();

private:
    // Shows row's view anew; a tick moves every age alike, so only the
    // texts it changes are told.
    void update(int row, bool tick = false);
    void updateAll(bool tick);
    // row as shown at nowUtc, with what the takes say of it.
    PickerView viewNow(const PickerRow &row, const QDateTime &nowUtc) const;
    // Seconds from the site's now back to the row's newest message, at nowUtc.
    qint64 ageAt(int row, const QDateTime &nowUtc) const;

    std::vector<PickerRow> m_rows;
    std::vector<PickerView> m_views;
    QHash<QString, int> m_rowOf;
    const SiteClock &m_clock;
    bool m_offsetKnown = false;     // the clock's offset, once told
    QDateTime m_ref;                // the instant the order's keys are taken at
    std::vector<qint64> m_orderAge; // per row, at m_ref
    std::vector<qint64> m_dueMs;    // per row, when time alone changes it (ms since the epoch)
    QString m_wanted;
    const TakeHistory &m_takes;
    ServiceFacts m_facts;
    int m_checked = 0;
    int m_alive = 0;
    int m_best = -1;
};

// The picker's order (shownBefore, then the main table's) and its country.
class PickerOrder : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit PickerOrder(PickerModel *model, QObject *parent = nullptr);
    // Empty for every country.
    void setCountry(const QString &country);
    const QString &country() const { return m_country; }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    const PickerModel *m_model;
    QString m_country;
};
