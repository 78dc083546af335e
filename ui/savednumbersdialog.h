#pragma once

#include "dialogqueue.h"
#include "entries.h"
#include "savedmodel.h"
#include "savednumbers.h"

#include <QDialog>
#include <QTimer>

#include <functional>

class NumberCommands;
class ProgramActions;
class QAction;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QTableView;
class SavedWatch;
class TakeHistory;
class MessageRecord;

// The saved numbers (SavedNumbersModel), with a note the user edits in
// place. It reads nothing from the site: reading a number's messages is asked
// of the window, which opens the reader as for a table row.
class SavedNumbersDialog : public QDialog, public SavedColumns
{
    Q_OBJECT
public:
    // watch, when given, tells what came to each number; record, when
    // given, what is kept of their messages; actions, the program's "立即检查"
    // and "短信记录…" shown here. All outlive the list.
    explicit SavedNumbersDialog(SavedNumbers &store, SavedWatch *watch = nullptr, MessageRecord *record = nullptr,
                                ProgramActions *actions = nullptr, QWidget *parent = nullptr);

    // The numbers' takes, named in their tooltips; they outlive the list.
    void setTakes(const TakeHistory *takes);
    // Shows the list as the file holds it now.
    void reload();
    // Greyed out while a read is on its way.
    void setReadEnabled(bool enabled);

    QTableView *table() const { return m_table; }
    SavedNumbersModel *model() const { return m_model; }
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

signals:
    void readRequested(const QString &number);
    void waitRequested(const NumberEntry &entry, const QString &service);

private:
    void makeTable();
    void makeCommands();
    void makeButtons();
    void layOut();
    // Each column as wide as its header and texts; the note takes the rest.
    void fitTheColumns();
    void showWatchStatus();
    void updateButtons();
    void removeSelected();
    void askForWait();
    void showMenu(const QPoint &pos);
    // A box over the dialog when the outcome calls for one.
    void tell(const StoreOutcome &outcome, const QString &failedText);
    void showWhere();

    SavedNumbers &m_store;
    SavedWatch *const m_watch;
    MessageRecord *const m_record;
    ProgramActions *const m_actions;
    SavedNumbersModel *m_model = nullptr;
    DialogQueue m_dialogs; // its boxes, one at a time
    QTimer m_ages;         // ages move on while the list is open
    QLabel *m_watchLine = nullptr;
    QPushButton *m_checkNow = nullptr;
    NumberCommands *m_commands = nullptr;
    QTableView *m_table = nullptr;
    QPushButton *m_read = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_remove = nullptr;
    QPushButton *m_close = nullptr;
    QLabel *m_status = nullptr;
    QAction *m_deleteAction = nullptr; // Delete
    QAction *m_noteAction = nullptr;   // F2
    QAction *m_waitAction = nullptr;   // Ctrl+R
    QAction *m_recordAction = nullptr; // the program's Ctrl+H, with a record
    QPushButton *m_recordButton = nullptr;
    QHBoxLayout *m_options = nullptr;
    bool m_readEnabled = true;
};
