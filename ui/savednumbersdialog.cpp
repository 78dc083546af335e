#include "savednumbersdialog.h"

#include "numberkey.h"

#include "columnfit.h"
#include "messagerecord.h"
#include "notice.h"
#include "numbercommands.h"
#include "pickerrows.h"
#include "programactions.h"
#include "recordwindow.h"
#include "savedrows.h"
#include "savedwatch.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

// m_recordAction is set only when both a record and the actions are given, so code that has tested
// it may use *m_record.
SavedNumbersDialog::SavedNumbersDialog(SavedNumbers &store, SavedWatch *watch, MessageRecord *record,
                                       ProgramActions *actions, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_watch(watch)
    , m_record(record)
    , m_actions(actions)
    , m_recordAction(record && actions ? actions->record() : nullptr)
{
    setWindowTitle(QStringLiteral("我的号码"));
    // A window beside the main one, not a question to answer: it can be
    // minimised and maximised, and has no "?" button.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    resize(900, 460);
    // The order counts: the commands hang their keys on the table, the buttons take their texts
    // from the commands, layOut() places the buttons and makes m_status, and the calls after it
    // write to all of these.
    makeTable();
    makeCommands();
    makeButtons();
    layOut();
    fitTheColumns();
    showWhere();
    updateButtons();
    showWatchStatus();
}

void SavedNumbersDialog::setTakes(const TakeHistory *takes)
{
    m_model->setTakes(takes);
}

void SavedNumbersDialog::makeTable()
{
    m_model = new SavedNumbersModel(m_store, m_watch, m_record, this);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("savedTable"));
    m_table->setAccessibleName(QStringLiteral("收藏的号码"));
    m_table->setModel(m_model);
    setUpNumberList(m_table);
    // The note is edited in place.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::SelectedClicked);
    connect(m_model, &SavedNumbersModel::noteSaved, this,
            [this](const StoreOutcome &outcome) { tell(outcome, QStringLiteral("保存备注失败!")); });
    // After setModel(), which gives the view a new selection model: a connection made earlier
    // would hang on the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SavedNumbersDialog::updateButtons);
    // Rows come and go with the store; the selection stays with its number.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(m_model, signal, this, [this] {
            fitTheColumns();
            showWhere();
            updateButtons();
        });
    connect(m_table, &QWidget::customContextMenuRequested, this, &SavedNumbersDialog::showMenu);
}

void SavedNumbersDialog::makeCommands()
{
    m_commands = new NumberCommands(this, m_store, [this] {
        for (const SavedNumber &n : m_store.numbers())
            if (n.number == selectedNumber())
                return NumberEntry{n.number, QString(), n.status, n.country};
        return NumberEntry{};
    });
    connect(m_commands, &NumberCommands::readRequested, this, &SavedNumbersDialog::readRequested);
    connect(m_commands, &NumberCommands::copied, this,
            [this](const QString &number) { m_status->setText(QStringLiteral("已复制 %1").arg(numberOf(number))); });
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        if (index.column() != NoteColumn) // the note is edited there
            m_commands->read()->trigger();
    });
    m_commands->addKeysTo(m_table);
    m_deleteAction = tableKey(m_table, QStringLiteral("删除号码"), QKeySequence::Delete);
    connect(m_deleteAction, &QAction::triggered, this, &SavedNumbersDialog::removeSelected);
    m_noteAction = tableKey(m_table, QStringLiteral("编辑备注"), QKeySequence(Qt::Key_F2));
    connect(m_noteAction, &QAction::triggered, this, [this] {
        const QModelIndex current = m_table->currentIndex();
        if (current.isValid())
            m_table->edit(m_model->index(current.row(), NoteColumn));
    });
    m_waitAction = tableKey(m_table, QStringLiteral("等待验证码…"), QKeySequence(Qt::CTRL | Qt::Key_R));
    connect(m_waitAction, &QAction::triggered, this, &SavedNumbersDialog::askForWait);
    // From anywhere in the list: with no number selected it shows them all.
    if (m_recordAction) {
        addAction(m_recordAction);
        // The key: in the window where it is pressed.
        connect(m_recordAction, &QAction::triggered, this, [this] {
            if (isActiveWindow())
                RecordWindow::showFor(*m_record, selectedNumber(), this);
        });
    }
    if (m_record)
        connect(m_record, &MessageRecord::stateChanged, this, &SavedNumbersDialog::showWhere);
    openMenuFromKeyboard(m_table, [this](const QPoint &at) { showMenu(at); });
}

void SavedNumbersDialog::makeButtons()
{
    m_read = new QPushButton(m_commands->read()->text(), this);
    m_copy = new QPushButton(m_commands->copy()->text(), this);
    m_remove = new QPushButton(QStringLiteral("删除号码"), this);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    QPushButton *close = m_close;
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

    m_recordButton = new QPushButton(this);
    m_recordButton->setObjectName(QStringLiteral("savedRecord"));
    m_recordButton->setAutoDefault(false);
    m_recordButton->setToolTip(QStringLiteral("本机记录的短信，搜索和导出（Ctrl+H）"));
    m_recordButton->setVisible(m_recordAction);
    if (m_recordAction) {
        m_recordButton->setText(m_recordAction->text());
        connect(m_recordButton, &QPushButton::clicked, this,
                [this] { RecordWindow::showFor(*m_record, selectedNumber(), this); });
    }
    m_checkNow = new QPushButton(this);
    m_checkNow->setObjectName(QStringLiteral("savedCheckNow"));
    m_checkNow->setAutoDefault(false);
    m_checkNow->setVisible(m_watch && m_actions);
    if (m_actions) {
        ProgramActions::mirror(m_checkNow, m_actions->checkNow());
        m_checkNow->setToolTip(m_actions->checkNow()->toolTip());
    }
    m_watchLine = new QLabel(this);
    m_watchLine->setObjectName(QStringLiteral("savedWatchStatus"));
    m_watchLine->setAccessibleName(QStringLiteral("检查状态"));
    m_watchLine->setTextFormat(Qt::PlainText);
    // Ignored width: a long line is cut off rather than widening the window, and the tooltip holds
    // it whole.
    m_watchLine->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_watchLine->setVisible(m_watch);
    if (m_watch) {
        connect(m_watch, &SavedWatch::statusChanged, this, &SavedNumbersDialog::showWatchStatus);
    }
    // Ages are read from the site's clock every second: none is short by more.
    m_ages.setInterval(1000);
    connect(&m_ages, &QTimer::timeout, this, [this] {
        m_model->clockMoved();
        showWatchStatus();
    });
    m_ages.start();
}

void SavedNumbersDialog::layOut()
{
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
    buttons->addWidget(m_checkNow);
    buttons->addWidget(m_recordButton);
    buttons->addStretch();
    buttons->addWidget(m_close);
    // Tab goes along the row as it shows.
    setTabOrder(m_remove, m_checkNow);
    // The close button was created before these two, so by creation order Tab would go from remove
    // straight to close. The pairs are chained front to back.
    setTabOrder(m_checkNow, m_recordButton);
    setTabOrder(m_recordButton, m_close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table);
    layout->addWidget(m_status);
    layout->addWidget(m_watchLine);
    m_options = new QHBoxLayout;
    layout->addLayout(m_options);
    layout->addLayout(buttons);
}

// Makes a check box for each action that follows it both ways. Boxes are added to whatever the row
// holds already, so a dialog gets one call.
void SavedNumbersDialog::showOptions(const QList<QAction *> &options)
{
    for (QAction *option : options) {
        auto *box = new QCheckBox(option->text(), this);
        const auto mirror = [box, option] {
            box->setChecked(option->isChecked());
            box->setEnabled(option->isEnabled());
            box->setToolTip(option->toolTip());
        };
        mirror();
        connect(option, &QAction::changed, box, mirror);
        // The action acts; the box shows what came of it (a refused change stays off).
        connect(box, &QCheckBox::clicked, option, [option, mirror] {
            // The click has already flipped the box, and trigger() flips the action. Say both were
            // off and the change is refused: the action goes on and back to off, and the box
            // follows. The extra mirror() serves a trigger that leaves the action unchanged and so
            // emits no changed(). setChecked() does not emit clicked(), so mirroring triggers
            // nothing in turn.
            option->trigger();
            mirror();
        });
        m_options->addWidget(box);
    }
    m_options->addStretch();
}

void SavedNumbersDialog::reload()
{
    // The callback brings the table up to what the store now holds, whether or not reading went
    // well. showWhere() is called here too, since a sync that adds and removes no row emits
    // neither of the signals that would call it.
    m_store.load(SavedNumbers::unlessGone(this, [this](const StoreOutcome &outcome) {
        m_model->sync();
        showWhere();
        tell(outcome, QStringLiteral("读取收藏的号码失败!"));
    }));
}

void SavedNumbersDialog::setReadEnabled(bool enabled)
{
    // Kept in a member because updateButtons() runs again at each selection change: with the
    // button alone greyed, the next click in the table would enable it again.
    m_readEnabled = enabled;
    updateButtons();
}

QString SavedNumbersDialog::selectedNumber() const
{
    // selectedRows() counts a row only if all its columns are selected, so this relies on the
    // table selecting whole rows. Of several rows the first returned counts; an empty string means
    // none.
    const QModelIndexList selected = m_table->selectionModel()->selectedRows();
    return selected.isEmpty() ? QString() : m_model->numberAt(selected.first().row());
}

void SavedNumbersDialog::fitTheColumns()
{
    // The watch rewrites ages and codes in place: their widest forms count
    // from the start, so that columns do not jump at each round.
    QVector<QStringList> texts(ColumnCount);
    texts[LatestColumn] = widestAgeTexts()
        + QStringList{QStringLiteral("未检查"), QStringLiteral("读取失败"), QStringLiteral("时间未知")};
    texts[NewColumn] << QStringLiteral("99");
    texts[CodeColumn] << QStringLiteral("88888888");
    texts[RecordColumn] << QStringLiteral("99999");
    for (int row = 0; row < m_model->rowCount(); ++row)
        for (int column : {NumberColumn, CountryColumn, SavedColumn})
            texts[column] << m_model->index(row, column).data().toString();
    fitColumns(m_table, NoteColumn, texts);
}

void SavedNumbersDialog::showWatchStatus()
{
    if (!m_watch)
        return;
    const QString line = m_watch->stateLine();
    m_watchLine->setText(line);
    m_watchLine->setToolTip(line);
}

void SavedNumbersDialog::showWhere()
{
    const QString where = QDir::toNativeSeparators(m_store.path());
    // The first that holds wins: a record that cannot be written hides the hint for an empty list,
    // which hides the path. The tooltip is the path in all three cases.
    if (m_record && !m_record->state().writeFailure.isEmpty())
        m_status->setText(QStringLiteral("短信记录写入失败：%1").arg(m_record->state().writeFailure));
    else if (m_store.numbers().isEmpty())
        m_status->setText(QStringLiteral("还没有收藏的号码：在号码表格里右键点击一个号码，选择“收藏号码”。"));
    else
        m_status->setText(QStringLiteral("收藏保存在 %1").arg(where));
    m_status->setToolTip(where);
}

void SavedNumbersDialog::updateButtons()
{
    const QString number = selectedNumber();
    const bool hasRow = !number.isEmpty();
    m_commands->read()->setEnabled(hasRow && m_readEnabled);
    m_waitAction->setEnabled(hasRow && m_readEnabled);
    m_commands->copy()->setEnabled(hasRow);
    m_read->setEnabled(m_commands->read()->isEnabled());
    m_copy->setEnabled(hasRow);
    m_remove->setEnabled(hasRow);
    // A greyed button says what it waits for.
    const QString pick = QStringLiteral("先选择一个号码");
    m_read->setToolTip(!hasRow             ? pick
                           : m_readEnabled ? QStringLiteral("阅读 %1 收到的短信").arg(numberOf(number))
                                           : QStringLiteral("正在读取短信，请稍候"));
    m_copy->setToolTip(hasRow ? QStringLiteral("把 %1 复制到剪贴板").arg(numberOf(number)) : pick);
    m_remove->setToolTip(hasRow ? QStringLiteral("从收藏中删除 %1").arg(numberOf(number)) : pick);
}

void SavedNumbersDialog::askForWait()
{
    const QString number = selectedNumber();
    const SavedNumber *saved = m_store.find(number);
    if (!saved || !m_waitAction->isEnabled())
        return;
    const NumberEntry entry{saved->number, QString(), saved->status, saved->country};
    bool ok = false;
    const QString service = QInputDialog::getText(this, QStringLiteral("等待验证码"),
                                                  QStringLiteral("%1 等待哪个服务的验证码？").arg(numberOf(number)),
                                                  QLineEdit::Normal, serviceOfNote(saved->note), &ok)
                                .trimmed();
    if (ok && !service.isEmpty())
        emit waitRequested(entry, service);
}

void SavedNumbersDialog::removeSelected()
{
    const QString number = selectedNumber();
    if (number.isEmpty())
        return;
    QMessageBox ask(QMessageBox::Question, kNoticeTitle,
                    QStringLiteral("确定从收藏中删除号码 %1 吗？").arg(numberOf(number)),
                    QMessageBox::Yes | QMessageBox::No, this);
    ask.setDefaultButton(QMessageBox::No);
    QCheckBox *alsoRecord = nullptr;
    if (m_record && m_record->count(number) > 0) {
        alsoRecord = new QCheckBox(QStringLiteral("同时删除这个号码的短信记录"), &ask);
        ask.setCheckBox(alsoRecord);
    }
    if (ask.exec() != QMessageBox::Yes)
        return;
    const QPointer<SavedNumbersDialog> self(this);
    removeSavedNumber(
        m_store, m_record, number, alsoRecord && alsoRecord->isChecked(),
        SavedNumbers::unlessGone(
            this, [this](const StoreOutcome &outcome) { tell(outcome, QStringLiteral("删除号码失败!")); }),
        [self](const QString &error) {
            if (self)
                self->m_dialogs.notice(self, QStringLiteral("删除短信记录失败!"), error);
        });
}

void SavedNumbersDialog::showMenu(const QPoint &pos)
{
    if (selectedNumber().isEmpty())
        return;
    QMenu menu(this);
    menu.addActions({m_commands->read(), m_waitAction, m_noteAction, m_commands->copy()});
    if (m_recordAction)
        menu.addAction(m_recordAction);
    menu.addSeparator();
    menu.addAction(m_deleteAction);
    // For a scroll area the position comes in viewport coordinates; mapped from the table itself,
    // the menu would be off by the headers.
    menu.exec(m_table->viewport()->mapToGlobal(pos));
}

void SavedNumbersDialog::tell(const StoreOutcome &outcome, const QString &failedText)
{
    m_dialogs.storeNotice(this, outcome, failedText);
}
