#include "numbercommands.h"

#include "numberkey.h"

#include "clipboard.h"
#include <QAction>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>

#include <utility>

NumberCommands::NumberCommands(QWidget *window, SavedNumbers &store, std::function<NumberEntry()> current)
    : QObject(window)
    , m_saved(store)
    , m_current(std::move(current))
    , m_read(new QAction(QStringLiteral("阅读短信"), window))
    , m_copy(new QAction(QStringLiteral("复制手机号码"), window))
    , m_save(new QAction(QStringLiteral("收藏号码"), window))
{
    // A greyed command does nothing, whatever triggers it.
    connect(m_read, &QAction::triggered, this, [this] {
        if (!m_read->isEnabled())
            return;
        const NumberEntry entry = m_current();
        if (!entry.手机号.isEmpty())
            emit readRequested(entry.手机号);
    });
    connect(m_copy, &QAction::triggered, this, [this] {
        const NumberEntry entry = m_current();
        if (!m_copy->isEnabled() || entry.手机号.isEmpty())
            return;
        Clipboard::put(numberOf(entry.手机号));
        emit copied(entry.手机号);
    });
    connect(m_save, &QAction::triggered, this, [this] {
        const NumberEntry entry = m_current();
        if (!m_save->isEnabled() || entry.手机号.isEmpty())
            return;
        const QString number = entry.手机号;
        m_saved.save(number, entry.状态, entry.国家, entry.链接,
                     SavedNumbers::unlessGone(
                         this, [this, number](const StoreOutcome &outcome) { emit saved(number, outcome); }));
    });
}

void NumberCommands::addKeysTo(QAbstractItemView *table)
{
    // Return is the main key and Enter the one on the keypad; Qt tells them apart, so both are
    // listed.
    m_read->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    m_copy->setShortcuts(QKeySequence::Copy);
    for (QAction *action : {m_read, m_copy, m_save}) {
        // Not from a cell's editor, where Enter ends the edit.
        action->setShortcutContext(Qt::WidgetShortcut);
        // A widget shortcut works only for a widget that holds the action, so without this the
        // keys would do nothing in the table.
        table->addAction(action);
    }
}

QAction *tableKey(QAbstractItemView *table, const QString &text, const QKeySequence &key)
{
    auto *action = new QAction(text, table);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WidgetShortcut);
    table->addAction(action);
    return action;
}

namespace {

// Where the platform sends the menu key as a key (X11, and Windows, where
// Qt takes it before the system could make a context menu of it) and where
// it sends a context menu event instead: one menu for one press either way.
class KeyboardMenu : public QObject
{
public:
    KeyboardMenu(QAbstractItemView *table, std::function<void(const QPoint &)> show)
        : QObject(table)
        , m_table(table)
        , m_show(std::move(show))
    {
        // The filter sees the table's events before the table does; returning true keeps them from
        // it.
        table->installEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool menuKey = (key->key() == Qt::Key_Menu && key->modifiers() == Qt::NoModifier)
                || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier);
            // Written on every key press: the menu key sets it, so that a context menu event
            // following the same press is swallowed, and any other key clears it.
            m_openedByKey = menuKey;
            if (menuKey)
                openAtCurrentRow();
            return menuKey;
        }
        if (event->type() == QEvent::ContextMenu
            && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
            // Reads and clears the flag in one step. Menu key then event: the key opened the menu,
            // the flag is true, nothing opens here. Event alone: the flag is false and the menu
            // opens here.
            if (!std::exchange(m_openedByKey, false))
                openAtCurrentRow();
            // Taken in both cases, or the table would go on to ask for its custom context menu as
            // well. Events from the mouse are not taken and go that way.
            return true;
        }
        return false;
    }

private:
    void openAtCurrentRow()
    {
        const QModelIndex current = m_table->currentIndex();
        const QRect row = current.isValid() ? m_table->visualRect(current) : QRect();
        // A quarter of the way across the viewport, at the middle of the current row's height;
        // near the top left corner when there is no current row.
        m_show(row.isValid() ? QPoint(m_table->viewport()->width() / 4, row.center().y()) : QPoint(8, 8));
    }

    QAbstractItemView *const m_table;
    const std::function<void(const QPoint &)> m_show;
    bool m_openedByKey = false;
};

} // namespace

void openMenuFromKeyboard(QAbstractItemView *table, std::function<void(const QPoint &)> show)
{
    // Not leaked: the table is its parent and deletes it.
    new KeyboardMenu(table, std::move(show));
}

void setUpNumberList(QTableView *table)
{
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Right clicks arrive as customContextMenuRequested, which the window has to connect to a menu
    // of its own.
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    table->setFocusPolicy(Qt::StrongFocus);
}

void NumberCommands::tellIn(DialogQueue &dialogs, QWidget *window)
{
    // window is the context object, so the connections end with it; dialogs is held by reference
    // and must live as long as they do.
    connect(this, &NumberCommands::copied, window,
            [&dialogs, window] { dialogs.notice(window, QStringLiteral("复制手机号码成功!")); });
    connect(this, &NumberCommands::saved, window, [&dialogs, window](const QString &, const StoreOutcome &outcome) {
        dialogs.storeNotice(window, outcome, QStringLiteral("收藏号码失败!"));
        if (outcome.ok())
            dialogs.notice(window, QStringLiteral("收藏号码成功!"));
    });
}

void windowKey(QWidget *window, const QKeySequence &key, std::function<void()> act)
{
    auto *action = new QAction(window);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    window->addAction(action);
    // The window both owns the action and is its context, so act never runs after the window is
    // gone.
    QObject::connect(action, &QAction::triggered, window, std::move(act));
}

QAction *command(QWidget *owner, const QString &text, std::function<void()> act)
{
    auto *action = new QAction(text, owner);
    QObject::connect(action, &QAction::triggered, owner, std::move(act));
    return action;
}
