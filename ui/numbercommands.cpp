#include "numbercommands.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QTableView>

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
        QGuiApplication::clipboard()->setText(entry.手机号);
        emit copied(entry.手机号);
    });
    connect(m_save, &QAction::triggered, this, [this] {
        const NumberEntry entry = m_current();
        if (m_save->isEnabled() && !entry.手机号.isEmpty())
            emit saved(entry.手机号, m_saved.save(entry.手机号, entry.状态, entry.国家));
    });
}

void setUpNumberList(QTableView *table)
{
    table->verticalHeader()->hide();
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
}
