#include "savednumbersdialog.h"

#include "notice.h"
#include "numbercommands.h"

#include <QAction>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

SavedNumbersDialog::SavedNumbersDialog(SavedNumbers &store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
{
    setWindowTitle(QStringLiteral("我的号码"));
    // A window beside the main one, not a question to answer: it can be
    // minimised and maximised, and has no "?" button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    resize(680, 420);

    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("savedTable"));
    m_table->setAccessibleName(QStringLiteral("收藏的号码"));
    m_table->setHorizontalHeaderLabels(
        {QStringLiteral("手机号码"), QStringLiteral("国家"), QStringLiteral("收藏时间"), QStringLiteral("备注")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(NoteColumn, QHeaderView::Stretch);
    setUpNumberList(m_table);
    // The note is edited in place.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::SelectedClicked);
    connect(m_table, &QTableWidget::itemChanged, this, &SavedNumbersDialog::noteEdited);
    connect(m_table->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, [this] {
        if (m_fillDue)
            QMetaObject::invokeMethod(this, &SavedNumbersDialog::fill, Qt::QueuedConnection);
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &SavedNumbersDialog::updateButtons);
    connect(m_table, &QWidget::customContextMenuRequested, this, &SavedNumbersDialog::showMenu);

    m_commands = new NumberCommands(this, m_store, [this] {
        for (const SavedNumber &n : m_store.numbers())
            if (n.number == selectedNumber())
                return NumberEntry{n.number, QString(), n.status, n.country};
        return NumberEntry{};
    });
    connect(m_commands, &NumberCommands::readRequested, this, &SavedNumbersDialog::readRequested);
    connect(m_commands, &NumberCommands::copied, this,
            [this](const QString &number) { m_status->setText(QStringLiteral("已复制 %1").arg(number)); });
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int, int column) {
        if (column != NoteColumn) // the note is edited there
            m_commands->read()->trigger();
    });
    m_commands->addKeysTo(m_table);
    m_deleteAction = tableKey(m_table, QStringLiteral("删除号码"), QKeySequence::Delete);
    connect(m_deleteAction, &QAction::triggered, this, &SavedNumbersDialog::removeSelected);
    m_noteAction = tableKey(m_table, QStringLiteral("编辑备注"), QKeySequence(Qt::Key_F2));
    connect(m_noteAction, &QAction::triggered, this, [this] {
        const int row = m_table->currentRow();
        if (row >= 0)
            m_table->editItem(m_table->item(row, NoteColumn));
    });
    openMenuFromKeyboard(m_table, [this](const QPoint &at) { showMenu(at); });
    // A change from any window of ours, once the change is over.
    connect(&m_store, &SavedNumbers::changed, this, &SavedNumbersDialog::fill, Qt::QueuedConnection);

    m_read = new QPushButton(m_commands->read()->text(), this);
    m_copy = new QPushButton(m_commands->copy()->text(), this);
    m_remove = new QPushButton(QStringLiteral("删除号码"), this);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    m_read->setObjectName(QStringLiteral("savedRead"));
    m_copy->setObjectName(QStringLiteral("savedCopy"));
    m_remove->setObjectName(QStringLiteral("savedRemove"));
    connect(m_read, &QPushButton::clicked, m_commands->read(), &QAction::trigger);
    connect(m_copy, &QPushButton::clicked, m_commands->copy(), &QAction::trigger);
    connect(m_remove, &QPushButton::clicked, this, &SavedNumbersDialog::removeSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // Enter edits no note by accident nor closes the list.
    for (QPushButton *button : {m_read, m_copy, m_remove, close})
        button->setAutoDefault(false);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("savedStatus"));
    m_status->setAccessibleName(QStringLiteral("状态"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_read);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_remove);
    buttons->addStretch();
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(m_status);
    layout->addLayout(buttons);

    fill();
}

void SavedNumbersDialog::reload()
{
    m_store.load(SavedNumbers::unlessGone(this, [this](const StoreOutcome &outcome) {
        fill();
        tell(outcome, QStringLiteral("读取收藏的号码失败!"));
    }));
}

void SavedNumbersDialog::setReadEnabled(bool enabled)
{
    m_readEnabled = enabled;
    updateButtons();
}

QString SavedNumbersDialog::selectedNumber() const
{
    const QList<QTableWidgetItem *> selected = m_table->selectedItems();
    for (QTableWidgetItem *item : selected)
        if (item->column() == NumberColumn)
            return item->text();
    return {};
}

void SavedNumbersDialog::fill()
{
    // Not under the user's typing: once the note's editor has closed.
    const auto editors = m_table->viewport()->findChildren<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    if (std::any_of(editors.begin(), editors.end(), [](const QLineEdit *e) { return e->isVisible(); })) {
        m_fillDue = true;
        return;
    }
    m_fillDue = false;
    const QString selected = selectedNumber();
    m_filling = true;
    m_table->setRowCount(0);
    const QList<SavedNumber> &numbers = m_store.numbers();
    m_table->setRowCount(numbers.size());
    for (int row = 0; row < numbers.size(); ++row) {
        const SavedNumber &n = numbers[row];
        const QString texts[]
            = {n.number, n.country, n.savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), n.note};
        for (int column = 0; column < 4; ++column) {
            auto *item = new QTableWidgetItem(texts[column]);
            if (column != NoteColumn)
                item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            else
                item->setToolTip(QStringLiteral("双击填写这个号码的用途"));
            m_table->setItem(row, column, item);
        }
        if (n.number == selected)
            m_table->selectRow(row);
    }
    m_filling = false;
    showWhere();
    updateButtons();
}

void SavedNumbersDialog::showWhere()
{
    const QString where = QDir::toNativeSeparators(m_store.path());
    if (m_store.numbers().isEmpty())
        m_status->setText(QStringLiteral("还没有收藏的号码：在号码表格里右键点击一个号码，选择“收藏号码”。"));
    else
        m_status->setText(QStringLiteral("收藏保存在 %1").arg(where));
    m_status->setToolTip(where);
}

void SavedNumbersDialog::updateButtons()
{
    const bool hasRow = !selectedNumber().isEmpty();
    m_commands->read()->setEnabled(hasRow && m_readEnabled);
    m_commands->copy()->setEnabled(hasRow);
    m_read->setEnabled(m_commands->read()->isEnabled());
    m_copy->setEnabled(hasRow);
    m_remove->setEnabled(hasRow);
}

void SavedNumbersDialog::removeSelected()
{
    const QString number = selectedNumber();
    if (number.isEmpty())
        return;
    if (QMessageBox::question(this, kNoticeTitle, QStringLiteral("确定从收藏中删除号码 %1 吗？").arg(number),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        != QMessageBox::Yes)
        return;
    m_store.remove(number, SavedNumbers::unlessGone(this, [this](const StoreOutcome &outcome) {
        tell(outcome, QStringLiteral("删除号码失败!"));
    }));
}

void SavedNumbersDialog::noteEdited(QTableWidgetItem *item)
{
    if (m_filling || item->column() != NoteColumn)
        return;
    const QTableWidgetItem *number = m_table->item(item->row(), NumberColumn);
    if (!number)
        return;
    m_store.setNote(number->text(), item->text(), SavedNumbers::unlessGone(this, [this](const StoreOutcome &outcome) {
                        tell(outcome, QStringLiteral("保存备注失败!"));
                        // The note as the file has it.
                        if (!outcome.ok())
                            fill();
                    }));
}

void SavedNumbersDialog::showMenu(const QPoint &pos)
{
    if (selectedNumber().isEmpty())
        return;
    QMenu menu(this);
    menu.addActions({m_commands->read(), m_noteAction, m_commands->copy()});
    menu.addSeparator();
    menu.addAction(m_deleteAction);
    menu.exec(m_table->viewport()->mapToGlobal(pos));
}

void SavedNumbersDialog::tell(const StoreOutcome &outcome, const QString &failedText)
{
    if (const std::optional<StoreNotice> notice = noticeFor(outcome, failedText))
        showNotice(this, notice->text, notice->details);
}
