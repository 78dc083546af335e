#pragma once

#include "pickersession.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>

// The picker's rows as its session in the core has them, in the session's
// order; PickerOrder shows them sorted and filtered. A row's change in the
// session changes only the columns whose texts it changed.
class PickerModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NumberColumn, CountryColumn, LatestColumn, LastDayColumn, ServicesColumn, ColumnCount };

    // session outlives the model.
    explicit PickerModel(const PickerSession &session, QObject *parent = nullptr);

    const PickerSession &session() const { return m_session; }
    // While hidden, no row is shown: a window closed shows nothing of the
    // last check when it opens again.
    void setShown(bool shown);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    void rowChanged(int row, PickerSession::Changes changes);

    const PickerSession &m_session;
    bool m_shown = true;
};

// The picker's order (shownBefore, then the main table's) and the session's country.
class PickerOrder : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit PickerOrder(PickerModel *model, QObject *parent = nullptr);

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    const PickerSession &m_session;
};
