#pragma once

#include <QObject>

#include <functional>

class NumberCommands;
class QAbstractItemView;
class QAction;
class QPoint;
class QWidget;

// The main window's context menu on its table: the window's own entries
// around the number commands, one action each, with their keys.
class WindowMenu : public QObject
{
    Q_OBJECT
public:
    // What the window's own entries do.
    struct Entries
    {
        std::function<void()> fetch, clear, remove, pick;
    };
    // The actions belong to window, but savedList and sites, the program's
    // "我的号码…" and "网站…";
    // the menu keys open it on table.
    WindowMenu(QWidget *window, QAbstractItemView *table, NumberCommands *commands, QAction *savedList, QAction *sites,
               const Entries &entries);

    // The menu at pos, in the table's viewport's coordinates, as its context
    // menu request gives them. Each entry acts through its
    // action, as its key does.
    void exec(const QPoint &pos);
    // "获取手机号码", greyed while a direct fetch is on its way.
    QAction *fetch() const { return m_fetch; }

private:
    QWidget *m_window;
    QAbstractItemView *m_table;
    NumberCommands *m_commands;
    QAction *m_fetch;
    QAction *m_clear;
    QAction *m_remove;
    QAction *m_saved;
    QAction *m_pick;
    QAction *m_sites;
};
