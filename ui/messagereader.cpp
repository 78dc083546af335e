#include "messagereader.h"

#include "clipboard.h"
#include "pickerrows.h"
#include "programcore.h"
#include "readdiff.h"
#include "readwatcher.h"
#include "recordwindow.h"
#include "smscode.h"
#include "takeflow.h"
#include "trace.h"

#include <QAbstractItemDelegate>
#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include <utility>

namespace {

// The view tells whether a cell is being edited only to its subclasses.
class MessageTable : public QTableWidget
{
public:
    using QTableWidget::QTableWidget;
    bool isEditing() const { return state() == EditingState; }
};

} // namespace

MessageReader::MessageReader(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("阅读短信"));
    auto *layout = new QVBoxLayout(this);
    makeTable();
    layout->addWidget(tableget);
    makeWhole();
    layout->addWidget(m_whole);
    layout->addLayout(makeStatusRow());
    resize(500, 430);
}

void MessageReader::makeTable()
{
    tableget = new MessageTable(kRows, 3, this);
    tableget->setAccessibleName(QStringLiteral("短信列表"));
    tableget->setHorizontalHeaderLabels(
        {QStringLiteral("接收号码"), QStringLiteral("短信内容"), QStringLiteral("接收时间")});
    tableget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tableget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tableget, &QWidget::customContextMenuRequested, this, &MessageReader::showMenu);
    // A read held back by an editor goes in once the edit has ended.
    connect(tableget->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, &MessageReader::applyWhenNotEditing,
            Qt::QueuedConnection);
    connect(tableget->selectionModel(), &QItemSelectionModel::selectionChanged, this, &MessageReader::showWhole);
    connect(tableget->selectionModel(), &QItemSelectionModel::currentChanged, this, &MessageReader::showWhole);
    auto *copy = new QAction(tableget);
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    tableget->addAction(copy);
    connect(copy, &QAction::triggered, this, &MessageReader::copySelected);
}

void MessageReader::makeWhole()
{
    // The column shows a dozen characters of a message: here it is whole.
    m_whole = new QPlainTextEdit(this);
    m_whole->setObjectName(QStringLiteral("whole"));
    m_whole->setAccessibleName(QStringLiteral("短信全文"));
    m_whole->setReadOnly(true);
    m_whole->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_whole->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_whole->setFixedHeight(m_whole->fontMetrics().lineSpacing() * 4 + 2 * m_whole->frameWidth() + 8);
}

QBoxLayout *MessageReader::makeStatusRow()
{
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setAccessibleName(QStringLiteral("状态"));
    // Reasons and codes are site text: shown as text, never as markup.
    m_status->setTextFormat(Qt::PlainText);
    // The line above the buttons, wrapped, so that it is read whole beside
    // any of them; a long reason must not widen the dialog, nor push the
    // messages away: past three lines it is in the tooltip.
    m_status->setWordWrap(true);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_status->setMaximumHeight(m_status->fontMetrics().lineSpacing() * 3);
    m_copyCode = new QPushButton(QStringLiteral("复制验证码"), this);
    m_copyCode->setObjectName(QStringLiteral("copyCode"));
    m_copyCode->setAutoDefault(false);
    m_copyCode->setEnabled(false);
    connect(m_copyCode, &QPushButton::clicked, this, [this] {
        if (m_code.isEmpty())
            return;
        Clipboard::put(m_code);
        m_done.clear();
        showStatus();
        // Said once, however often pressed.
        const QString copied = QStringLiteral(" · 已复制");
        if (!m_status->text().endsWith(copied))
            setStatus(m_status->text() + copied);
    });
    m_tryAnother = new QPushButton(QStringLiteral("换一个号码"), this);
    m_tryAnother->setObjectName(QStringLiteral("tryAnother"));
    m_tryAnother->setAutoDefault(false);
    m_tryAnother->hide();
    connect(m_tryAnother, &QPushButton::clicked, this, [this] {
        if (showsWait())
            m_take->another();
    });
    // The service said no: kept, and the next number taken at once.
    m_refused = new QPushButton(QStringLiteral("这个号码被拒绝，换一个"), this);
    m_refused->setObjectName(QStringLiteral("refused"));
    m_refused->setAutoDefault(false);
    m_refused->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
    m_refused->setToolTip(QStringLiteral("服务不接受这个号码：记下，以后不再为这个服务挑它，并马上换一个（Alt+R）"));
    m_refused->hide();
    connect(m_refused, &QPushButton::clicked, this, [this] {
        if (showsWait())
            m_take->refused();
    });
    // The time waited goes on in the line without a request.
    m_waitTick.setInterval(1000);
    connect(&m_waitTick, &QTimer::timeout, this, [this] {
        static const QRegularExpression waited(QStringLiteral("已等待 \\d+:\\d\\d"));
        QString line = m_status->text();
        if (showsWait() && line.contains(waited))
            setStatus(line.replace(waited, waitedText()));
    });
    // A saved number's kept messages, the ones the site no longer shows too.
    // Its text and key are the program's record action's, once it is given.
    m_recordButton = new QPushButton(this);
    m_recordButton->setObjectName(QStringLiteral("readerRecord"));
    m_recordButton->setAutoDefault(false);
    m_recordButton->hide();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_recordButton);
    buttons->addWidget(m_refused);
    buttons->addWidget(m_tryAnother);
    buttons->addWidget(m_copyCode);
    auto *bottom = new QVBoxLayout;
    bottom->addWidget(m_status);
    bottom->addLayout(buttons);
    return bottom;
}

MessageReader::~MessageReader() = default;

void MessageReader::fill(const QString &number, const QList<MessageEntry> &messages)
{
    m_number = number;
    m_lastGoodRead = QDateTime::currentDateTime();
    apply(messages);
}

void MessageReader::followTake(TakeFlow &flow)
{
    m_take = &flow;
    connect(&flow, &TakeFlow::changed, this, [this] {
        if (!showsWait())
            return;
        const bool over = m_take->state() == TakeFlow::State::CodeCame;
        m_tryAnother->setVisible(!over && m_take->state() != TakeFlow::State::Waiting);
        m_refused->setVisible(m_take->canRefuse());
        if (over)
            m_waitTick.stop();
        showStatus();
    });
    // The code is on the clipboard already: the reader comes forward with it.
    connect(&flow, &TakeFlow::codeCame, this, [this](const QString &number) {
        if (number != m_number)
            return;
        raise();
        activateWindow();
        QApplication::alert(this);
    });
    // Another number took this one's place: its reader opens once this one has gone.
    connect(&flow, &TakeFlow::replaced, this, [this](const QString &number) {
        if (number == m_number)
            reject();
    });
    m_tryAnother->hide();
    m_refused->setVisible(flow.canRefuse());
    m_waitTick.start();
    showStatus();
}

void MessageReader::showOn(ProgramCore &core, const QString &number, const QList<MessageEntry> &messages,
                           QPointer<MessageReader> &open, const QString &told, QAction *record)
{
    MessageReader reader;
    reader.fill(number, messages);
    reader.showDone(told);
    open = &reader;
    reader.runOn(core, record);
}

void MessageReader::runOn(ProgramCore &core, QAction *record)
{
    const QString number = m_number;
    m_core = &core;
    connect(&core, &ProgramCore::readerPage, this, [this](const QString &read, const QList<MessageEntry> &page) {
        if (read == m_number)
            showRead(page);
    });
    connect(&core, &ProgramCore::readerFailed, this,
            [this](const QString &read, const SiteOutcome &outcome, int nextMs) {
                if (read == m_number)
                    showFailed(outcome, nextMs);
            });
    if (record) {
        const auto isSaved = [this, &core] { return core.saved().find(m_number) != nullptr; };
        const auto showRecord = [this, isSaved] { m_recordButton->setVisible(isSaved()); };
        showRecord();
        connect(&core.saved(), &SavedNumbers::changed, this, showRecord);
        const auto open = [this, &core, isSaved] {
            if (isSaved())
                RecordWindow::showFor(core.record(), m_number, this);
        };
        addAction(record);
        m_recordButton->setText(record->text());
        m_recordButton->setToolTip(QStringLiteral("本机记录的这个号码的短信（%1）")
                                       .arg(record->shortcut().toString(QKeySequence::NativeText)));
        connect(m_recordButton, &QPushButton::clicked, this, open);
        // The key: in the window where it is pressed.
        connect(record, &QAction::triggered, this, [this, open] {
            if (isActiveWindow())
                open();
        });
    }
    core.readerOpened(number, m_previous.value_or(QList<MessageEntry>()), kRefreshMs);
    if (core.take().isWaiting(number))
        followTake(core.take());
    exec();
    if (std::exchange(m_core, nullptr))
        core.readerClosed(number);
}

bool MessageReader::showsWait() const
{
    return m_take && m_take->isWaiting(m_number);
}

QString MessageReader::waitedText() const
{
    const qint64 s = showsWait() ? m_take->waitedMs() / 1000 : 0;
    return QStringLiteral("已等待 %1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

void MessageReader::watch(std::unique_ptr<ReadWatcher> watcher)
{
    m_watcher = std::move(watcher);
    connect(m_watcher.get(), &ReadWatcher::read, this, &MessageReader::showRead);
    connect(m_watcher.get(), &ReadWatcher::failed, this, &MessageReader::showFailed);
    if (isVisible())
        m_watcher->start();
}

void MessageReader::showDone(const QString &line)
{
    m_done = line;
    showStatus();
}

void MessageReader::showRead(const QList<MessageEntry> &messages)
{
    m_lastGoodRead = QDateTime::currentDateTime();
    m_refreshed = true;
    m_pending = messages;
    applyWhenNotEditing();
}

void MessageReader::showFailed(const SiteOutcome &outcome, int nextMs)
{
    trace(kTraceMessagesFailed, {QString::fromUtf8(outcome.url), outcome.reason});
    const QString next = QDateTime::currentDateTime().addMSecs(nextMs).toString(QStringLiteral("HH:mm:ss"));
    setStatus(QStringLiteral("刷新失败: %1 · 下次重试 %2").arg(outcome.reason, next));
}

bool MessageReader::isMarkedNew(int row) const
{
    return row >= 0 && row < m_shown.size() && m_new.contains(messageKey(m_shown[row]));
}

int MessageReader::nextRefreshMs() const
{
    if (m_watcher)
        return m_watcher->nextRefreshMs();
    return m_core ? m_core->readerNextRefreshMs(m_number) : -1;
}

void MessageReader::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_watcher)
        m_watcher->start();
}

void MessageReader::done(int result)
{
    // Closing ends the watch, and the request under way with it.
    m_watcher.reset();
    if (ProgramCore *core = std::exchange(m_core, nullptr))
        core->readerClosed(m_number);
    m_waitTick.stop();
    QDialog::done(result);
}

void MessageReader::setStatus(const QString &line)
{
    m_status->setText(line);
    m_status->setToolTip(line);
}

void MessageReader::applyWhenNotEditing()
{
    if (!m_pending || static_cast<MessageTable *>(tableget)->isEditing())
        return;
    const QList<MessageEntry> messages = std::move(*m_pending);
    m_pending.reset();
    apply(messages);
}

void MessageReader::apply(const QList<MessageEntry> &messages)
{
    // New: not on the read before this one. The first read has nothing new.
    // The selection follows its messages to their new rows.
    const ReadDiff diff = diffReads(m_previous, messages, m_new, kRows);
    for (const QString &key : diff.arrived)
        m_new.insert(key);
    m_previous = messages;

    QItemSelectionModel *selection = tableget->selectionModel();
    const QModelIndexList selected = selection->selectedIndexes();
    const QModelIndex current = selection->currentIndex();
    const int scroll = tableget->verticalScrollBar()->value();
    const int across = tableget->horizontalScrollBar()->value();

    m_shown = messages.mid(0, kRows);
    for (int row = 0; row < kRows; ++row)
        setRow(row, row < m_shown.size() ? &m_shown[row] : nullptr);

    if (!selected.isEmpty() || current.isValid()) {
        selection->clearSelection();
        for (const QModelIndex &index : selected) {
            if (diff.moveTo[index.row()] >= 0)
                selection->select(tableget->model()->index(diff.moveTo[index.row()], index.column()),
                                  QItemSelectionModel::Select);
        }
        if (current.isValid() && diff.moveTo[current.row()] >= 0)
            selection->setCurrentIndex(tableget->model()->index(diff.moveTo[current.row()], current.column()),
                                       QItemSelectionModel::NoUpdate);
    }
    tableget->verticalScrollBar()->setValue(scroll);
    tableget->horizontalScrollBar()->setValue(across);

    showStatus();
    showWhole();
    if (!diff.arrived.isEmpty() && !isActiveWindow())
        QApplication::alert(this);
}

void MessageReader::setRow(int row, const MessageEntry *message)
{
    if (!message) {
        for (int column = 0; column < 3; ++column)
            delete tableget->takeItem(row, column);
        return;
    }
    const QString texts[] = {m_number, message->内容, message->时间};
    QFont bold = tableget->font();
    bold.setBold(true);
    const bool marked = m_new.contains(messageKey(*message));
    for (int column = 0; column < 3; ++column) {
        QTableWidgetItem *item = tableget->item(row, column);
        if (!item) {
            item = new QTableWidgetItem(texts[column]);
            tableget->setItem(row, column, item);
        } else {
            item->setText(texts[column]);
        }
        // The column cuts long messages short: the whole text is a hover away.
        if (column == 1)
            item->setToolTip(texts[column]);
        item->setData(Qt::FontRole, marked ? QVariant(bold) : QVariant());
    }
}

void MessageReader::showStatus()
{
    QString line = QStringLiteral("已刷新 %1 · 新短信 %2 条")
                       .arg(m_lastGoodRead.toString(QStringLiteral("HH:mm:ss")))
                       .arg(m_new.size());
    // The site lists the newest message first.
    m_code = m_shown.isEmpty() ? QString() : verificationCode(m_shown.first().内容);
    if (!m_code.isEmpty())
        line += QStringLiteral(" · 最新验证码 ") + m_code;
    m_copyCode->setEnabled(!m_code.isEmpty());
    m_copyCode->setAccessibleName(m_code.isEmpty() ? m_copyCode->text() : QStringLiteral("复制验证码 %1").arg(m_code));
    if (!m_done.isEmpty())
        line = m_refreshed
            ? QStringLiteral("%1 · 已刷新 %2").arg(m_done, m_lastGoodRead.toString(QStringLiteral("HH:mm:ss")))
            : m_done;
    if (showsWait()) {
        const QString service = m_take->service();
        switch (m_take->state()) {
        case TakeFlow::State::CodeCame:
            line = QStringLiteral("%1 验证码 %2 已复制").arg(service, m_take->code());
            break;
        case TakeFlow::State::TooLong:
            line = QStringLiteral("%1内没有 %2 的验证码，可以换一个号码")
                       .arg(spanText(TakeFlow::kTryAnotherMs / 1000), service);
            break;
        case TakeFlow::State::NoOther:
            if (m_take->wasRefused()) {
                line = QStringLiteral("已记下 %1 拒绝了这个号码；没有其他%2内收过短信、且未被 %1 用过的号码")
                           .arg(service, spanText(kAliveS));
                break;
            }
            line = QStringLiteral("没有其他%1内收过短信、且未被 %2 用过的号码，这个号码继续等待 · %3")
                       .arg(spanText(kAliveS), service, waitedText());
            break;
        case TakeFlow::State::Waiting:
            line = m_take->isUsersNumber()
                ? QStringLiteral("等待 %1 的验证码… %2").arg(service, waitedText())
                : QStringLiteral("等待 %1 的验证码… %2 · 号码已复制").arg(service, waitedText());
            break;
        }
    }
    setStatus(line);
}

int MessageReader::selectedRow() const
{
    // Of several selected, the one the user is on.
    const QItemSelectionModel *selection = tableget->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid() && selection->isSelected(current))
        return current.row();
    const QModelIndexList selected = selection->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void MessageReader::showWhole()
{
    int row = selectedRow();
    if (row < 0 || row >= m_shown.size())
        row = 0;
    const QString text = m_shown.isEmpty() ? QString() : m_shown[row].内容;
    if (m_whole->toPlainText() != text)
        m_whole->setPlainText(text);
}

void MessageReader::copySelected()
{
    const int row = selectedRow();
    if (row < 0 || row >= m_shown.size())
        return;
    const QString text = m_shown[row].内容;
    const QString code = verificationCode(text);
    Clipboard::put(code.isEmpty() ? text : code);
    m_done.clear();
    showStatus();
}

void MessageReader::showMenu(const QPoint &pos)
{
    const int row = tableget->indexAt(pos).row();
    if (row < 0 || row >= m_shown.size())
        return;
    // Taken now: a refresh may change the row while the menu is open.
    const QString text = m_shown[row].内容;
    const QString code = verificationCode(text);
    QMenu menu(this);
    QAction *copyCode = code.isEmpty() ? nullptr : menu.addAction(QStringLiteral("复制验证码 ") + code);
    menu.addAction(QStringLiteral("复制短信"));
    QAction *chosen = menu.exec(tableget->viewport()->mapToGlobal(pos));
    if (chosen) {
        Clipboard::put(chosen == copyCode ? code : text);
        m_done.clear();
        showStatus();
    }
}
