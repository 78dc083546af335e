#include "windowmenu.h"

#include "numbercommands.h"

#include <QAbstractItemView>
#include <QAction>
#include <QMenu>

WindowMenu::WindowMenu(QWidget *window, QAbstractItemView *table, NumberCommands *commands, QAction *savedList,
                       QAction *sites, const Entries &entries)
    : QObject(window)
    , m_window(window)
    , m_table(table)
    , m_commands(commands)
    , m_fetch(command(window, QStringLiteral("获取手机号码"), entries.fetch)) // clears the table first
    , m_clear(command(window, QStringLiteral("清空表格"), entries.clear))
    , m_remove(tableKey(table, QStringLiteral("选择删除"), QKeySequence::Delete))
    , m_saved(savedList)
    , m_pick(command(window, QStringLiteral("挑选号码…"), entries.pick))
    , m_sites(sites)
{
    connect(m_remove, &QAction::triggered, window, entries.remove);
    // Its key works wherever the window is.
    window->addAction(m_sites);
    openMenuFromKeyboard(table, [this](const QPoint &at) { exec(at); });
}

void WindowMenu::exec(const QPoint &pos)
{
    QMenu menu(m_window);
    menu.addActions({m_fetch, m_commands->copy(), m_commands->read(), m_clear, m_remove});
    menu.addSeparator();
    menu.addActions({m_commands->save(), m_saved, m_pick, m_sites});
    // A table's context menu request comes in its viewport's coordinates.
    menu.exec(m_table->viewport()->mapToGlobal(pos));
}
