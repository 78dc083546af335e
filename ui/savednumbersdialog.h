#pragma once

#include "dialogqueue.h"
#include "entries.h"
#include "savednumbers.h"

#include <QDialog>
#include <QHash>
#include <QTimer>

#include <functional>

class NumberCommands;
class QAction;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class SavedWatch;
class MessageRecord;

// The saved numbers, newest first, with a note the user edits in place. It
// reads nothing from the site: reading a number's messages is asked of the
// window, which opens the reader as for a table row.
class SavedNumbersDialog : public QDialog
{
    Q_OBJECT
public:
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

    // watch, when given, tells what came to each number; record, when
    // given, what is kept of their messages. Both outlive the list.
    explicit SavedNumbersDialog(SavedNumbers &store, SavedWatch *watch = nullptr, MessageRecord *record = nullptr,
                                QWidget *parent = nullptr);

    // Shows the list as the file holds it now.
    void reload();
    // Greyed out while a read is on its way.
    void setReadEnabled(bool enabled);

    QTableWidget *table() const { return m_table; }
    // When the watch read last and reads next, or why it waits.
    QLabel *watchLine() const { return m_watchLine; }
    QPushButton *checkNowButton() const { return m_checkNow; }
    QString selectedNumber() const;
    NumberCommands *commands() const { return m_commands; }

    // The watch's options, as check boxes under its line: they are the
    // tray's, and stay reachable where the desktop has no tray.
    void showOptions(const QList<QAction *> &options);
    // "等待验证码…" (Ctrl+R): the selected number waits for a service's code.
    QAction *waitAction() const { return m_waitAction; }
    // "短信记录…" (Ctrl+H): the selected number's kept messages, or all.
    QAction *recordAction() const { return m_recordAction; }
    // The service the wait for number's code offers first: the first one its
    // note names.
    static QString serviceOfNote(const QString &note);

signals:
    void readRequested(const QString &number);
    void waitRequested(const NumberEntry &entry, const QString &service);

private:
    void makeTable();
    void makeCommands();
    void makeButtons();
    void layOut();
    void fill();
    // The watch's columns of one row.
    void showWatched(int row);
    // Each column as wide as its header and texts; the note takes the rest.
    void fitTheColumns();
    void numberChanged(const QString &number);
    void showWatchStatus();
    void updateButtons();
    void removeSelected();
    void askForWait();
    void noteEdited(QTableWidgetItem *item);
    void showMenu(const QPoint &pos);
    // A box over the dialog when the outcome calls for one.
    void tell(const StoreOutcome &outcome, const QString &failedText);
    void showWhere();
    void showRecordCount(int row);

    SavedNumbers &m_store;
    SavedWatch *const m_watch;
    QHash<QString, int> m_rowOf;  // number -> row, as filled
    QStringList m_numbers;        // each row's number, in table order
    DialogQueue m_dialogs;        // its boxes, one at a time
    QHash<QString, int> m_placed; // number -> new messages it was placed with
    QTimer m_ages;                // ages move on while the list is open
    QLabel *m_watchLine = nullptr;
    QPushButton *m_checkNow = nullptr;
    NumberCommands *m_commands = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_read = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_close = nullptr;
    QLabel *m_status = nullptr;
    QAction *m_deleteAction = nullptr; // Delete
    QAction *m_noteAction = nullptr;   // F2
    QAction *m_waitAction = nullptr;   // Ctrl+R
    QAction *m_recordAction = nullptr; // Ctrl+H
    QPushButton *m_recordButton = nullptr;
    MessageRecord *m_record = nullptr;
    QHBoxLayout *m_options = nullptr;
    bool m_readEnabled = true;
    bool m_filling = false;
    QTimer m_fillLater; // a change came while a note was being edited
};
