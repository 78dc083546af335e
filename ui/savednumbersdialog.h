#pragma once

#include "savednumbers.h"

#include <QDialog>

#include <functional>

class NumberCommands;
class QAction;
class QLabel;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;

// The saved numbers, newest first, with a note the user edits in place. It
// reads nothing from the site: reading a number's messages is asked of the
// window, which opens the reader as for a table row.
class SavedNumbersDialog : public QDialog
{
    Q_OBJECT
public:
    enum Column { NumberColumn, CountryColumn, SavedColumn, NoteColumn };

    explicit SavedNumbersDialog(SavedNumbers &store, QWidget *parent = nullptr);

    // Shows the list as the file holds it now.
    void reload();
    // Greyed out while a read is on its way.
    void setReadEnabled(bool enabled);

    QTableWidget *table() const { return m_table; }
    QString selectedNumber() const;
    NumberCommands *commands() const { return m_commands; }

signals:
    void readRequested(const QString &number);

private:
    void fill();
    void updateButtons();
    void removeSelected();
    void noteEdited(QTableWidgetItem *item);
    void showMenu(const QPoint &pos);
    // A box over the dialog when the outcome calls for one.
    void tell(const StoreOutcome &outcome, const QString &failedText);
    void showWhere();

    SavedNumbers &m_store;
    NumberCommands *m_commands = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_read = nullptr;
    QPushButton *m_copy = nullptr;
    QPushButton *m_remove = nullptr;
    QLabel *m_status = nullptr;
    QAction *m_deleteAction = nullptr; // Delete
    QAction *m_noteAction = nullptr;   // F2
    bool m_readEnabled = true;
    bool m_filling = false;
    bool m_fillDue = false; // a change came while a note was being edited
};
