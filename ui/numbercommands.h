#pragma once

#include "dialogqueue.h"
#include "entries.h"
#include "savednumbers.h"

#include <QKeySequence>
#include <QObject>

#include <functional>

class QAbstractItemView;
class QAction;
class QPoint;
class QTableView;
class QWidget;

// The commands every list of numbers offers on its selected number, one
// QAction each in the window that shows them: "阅读短信", "复制手机号码" and
// "收藏号码". Each window tells the outcome in its own way, through the
// signals; a save also reaches every open list through the store.
class NumberCommands : public QObject
{
    Q_OBJECT
public:
    // current gives the selected number's entry, or one with no number.
    NumberCommands(QWidget *window, SavedNumbers &store, std::function<NumberEntry()> current);

    QAction *read() const { return m_read; }
    QAction *copy() const { return m_copy; }
    QAction *save() const { return m_save; }
    // Their keys (Enter reads, Ctrl+C copies) work while table has the focus.
    void addKeysTo(QAbstractItemView *table);
    // Copies and saves are told in boxes over window, in dialogs' turn.
    void tellIn(DialogQueue &dialogs, QWidget *window);

signals:
    void readRequested(const QString &number);
    void copied(const QString &number);
    void saved(const QString &number, const StoreOutcome &outcome);

private:
    SavedNumbers &m_saved;
    const std::function<NumberEntry()> m_current;
    QAction *m_read;
    QAction *m_copy;
    QAction *m_save;
};

// A table of numbers as every window shows one: whole rows, one at a time,
// no row header, a context menu of the window's own, the focus always shown.
void setUpNumberList(QTableView *table);

// The menu key and Shift+F10 open table's context menu at its current row:
// show gets that place in the viewport's coordinates.
void openMenuFromKeyboard(QAbstractItemView *table, std::function<void(const QPoint &)> show);

// An action for a key of table's own, with the text a menu shows.
QAction *tableKey(QAbstractItemView *table, const QString &text, const QKeySequence &key);
// An action of owner's, named text, that runs act.
QAction *command(QWidget *owner, const QString &text, std::function<void()> act);
// A key of window's that runs act.
void windowKey(QWidget *window, const QKeySequence &key, std::function<void()> act);
