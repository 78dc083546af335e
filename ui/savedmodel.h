#pragma once

#include "savednumbers.h"
#include "savedrows.h"

#include <QAbstractTableModel>

class TakeHistory;
#include <QHash>

#include <vector>

class MessageRecord;
class SavedWatch;

// The saved numbers' list's columns.
struct SavedColumns
{
    enum Column {
        NumberColumn,
        LatestColumn,
        NewColumn,
        CodeColumn,
        RecordColumn,
        CountryColumn,
        SavedColumn,
        NoteColumn,
        ColumnCount
    };
};

// The saved numbers as their list shows them, in savedOrder(), with what the
// watch tells of each and the record's count. A change of one number changes
// its row alone; a number saved or removed inserts or removes its row; a new
// order moves the rows, persistent indexes (the selection) with them. The
// note is edited in place and saved.
class SavedNumbersModel : public QAbstractTableModel, public SavedColumns
{
    Q_OBJECT
public:
    // watch and record, when given, outlive the model, as store does.
    SavedNumbersModel(SavedNumbers &store, SavedWatch *watch, MessageRecord *record, QObject *parent = nullptr);

    // The takes of each number, named in its tooltip; they outlive the model.
    void setTakes(const TakeHistory *takes) { m_takes = takes; }

    QString numberAt(int row) const;
    int rowOf(const QString &number) const { return m_rowOf.value(number, -1); }
    // The store's numbers and their order anew.
    void sync();
    // Time went by: the ages shown move on.
    void clockMoved();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    // A note could not be saved (or saving it went otherwise than plainly well).
    void noteSaved(const StoreOutcome &outcome);

private:
    struct Row
    {
        QString number;
        SavedRowView view;
        SavedNumber saved; // as last shown
    };
    void watchChanged(const QString &number);
    SavedRowView viewOf(const QString &number) const;
    // Puts the rows in savedOrder(), moving persistent indexes with them.
    void reorder();
    void reindex();
    void rowChanged(int row, int first, int last);
    // The watch's cells, NumberColumn to CodeColumn (their tooltips too),
    // told only where they change.
    void setView(int row, const SavedRowView &view);

    SavedNumbers &m_store;
    SavedWatch *const m_watch;
    const TakeHistory *m_takes = nullptr;
    MessageRecord *const m_record;
    std::vector<Row> m_rows;
    QHash<QString, int> m_rowOf;
    QHash<QString, QString> m_typedNotes; // shown until the store has them
};
