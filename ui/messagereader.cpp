#include "messagereader.h"

#include "numbersite.h"
#include "sitejob.h"
#include "smscode.h"
#include "trace.h"

#include <QAbstractItemDelegate>
#include <QApplication>
#include <QClipboard>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A message is the same message when its text and time are.
QString keyOf(const MessageEntry &message)
{
    return message.内容 + QChar(0x1f) + message.时间;
}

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
    resize(500, 430);
    setWindowTitle(QStringLiteral("阅读短信"));
    auto *layout = new QVBoxLayout(this);
    tableget = new MessageTable(kRows, 3, this);
    tableget->setHorizontalHeaderLabels(
        {QStringLiteral("接收号码"), QStringLiteral("短信内容"), QStringLiteral("接收时间")});
    tableget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tableget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tableget, &QWidget::customContextMenuRequested, this, &MessageReader::showMenu);
    // A read held back by an editor goes in once the edit has ended.
    connect(tableget->itemDelegate(), &QAbstractItemDelegate::closeEditor, this, &MessageReader::applyWhenNotEditing,
            Qt::QueuedConnection);
    layout->addWidget(tableget);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    // Reasons and codes are site text: shown as text, never as markup.
    m_status->setTextFormat(Qt::PlainText);
    // A long reason must not widen the dialog; the whole line is in the tooltip.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(m_status);

    m_refresh.setSingleShot(true);
    connect(&m_refresh, &QTimer::timeout, this, &MessageReader::refresh);
}

MessageReader::~MessageReader()
{
    stopWatching();
}

void MessageReader::fill(const QString &number, const QList<MessageEntry> &messages)
{
    m_number = number;
    m_lastGoodRead = QDateTime::currentDateTime();
    apply(messages);
}

void MessageReader::watch(NumberSite &site, SiteJobs &jobs, int refreshMs)
{
    m_site = &site;
    m_jobs = &jobs;
    m_refreshMs = refreshMs;
    m_watching = true;
    if (isVisible() && !m_read && !m_refresh.isActive())
        m_refresh.start(m_refreshMs);
}

int MessageReader::refreshDelay(int failuresInARow, int refreshMs)
{
    static constexpr int kFactors[] = {1, 2, 4, 8};
    if (failuresInARow < 0)
        failuresInARow = 0;
    return refreshMs * (failuresInARow < 4 ? kFactors[failuresInARow] : 12);
}

bool MessageReader::isMarkedNew(int row) const
{
    return row >= 0 && row < m_shown.size() && m_new.contains(keyOf(m_shown[row]));
}

int MessageReader::nextRefreshMs() const
{
    return m_refresh.isActive() ? m_refresh.interval() : -1;
}

void MessageReader::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_watching && !m_read && !m_refresh.isActive())
        m_refresh.start(m_refreshMs);
}

void MessageReader::done(int result)
{
    // Closing ends the watch, and the request under way with it.
    stopWatching();
    QDialog::done(result);
}

void MessageReader::stopWatching()
{
    m_watching = false;
    m_refresh.stop();
    if (m_read) {
        m_read->cancel();
        m_read = nullptr;
    }
}

void MessageReader::refresh()
{
    if (!m_watching || m_read)
        return;
    m_read = m_jobs->start(m_site->messageRead(m_number));
    connect(m_read, &SiteJob::ended, this,
            [this, read = m_read.data()](const SiteOutcome &outcome) { readEnded(read->messages(), outcome); });
}

void MessageReader::readEnded(const QList<MessageEntry> &messages, const SiteOutcome &outcome)
{
    m_read = nullptr;
    if (!m_watching)
        return;
    m_failures = outcome.ok() ? 0 : m_failures + 1;
    // The next read starts this long after this one ended.
    const int delay = refreshDelay(m_failures, m_refreshMs);
    m_refresh.start(delay);
    if (outcome.ok()) {
        m_lastGoodRead = QDateTime::currentDateTime();
        m_pending = messages;
        applyWhenNotEditing();
        return;
    }
    trace(kTraceMessagesFailed, {QString::fromUtf8(outcome.url), outcome.reason});
    const QString next = QDateTime::currentDateTime().addMSecs(delay).toString(QStringLiteral("HH:mm:ss"));
    setStatus(QStringLiteral("刷新失败: %1 · 下次重试 %2").arg(outcome.reason, next));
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
    QSet<QString> keys;
    int arrived = 0;
    for (const MessageEntry &m : messages) {
        const QString key = keyOf(m);
        keys.insert(key);
        if (m_filled && !m_previousKeys.contains(key) && !m_new.contains(key)) {
            m_new.insert(key);
            ++arrived;
        }
    }
    m_previousKeys = keys;
    m_filled = true;

    // The selection follows its messages to their new rows; an empty row
    // keeps its place while it stays empty.
    QHash<QString, int> rowOf;
    for (int row = 0; row < std::min(int(messages.size()), kRows); ++row)
        rowOf.insert(keyOf(messages[row]), row);
    int moveTo[kRows];
    for (int row = 0; row < kRows; ++row) {
        if (row < m_shown.size())
            moveTo[row] = rowOf.value(keyOf(m_shown[row]), -1);
        else
            moveTo[row] = row < messages.size() ? -1 : row;
    }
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
            if (moveTo[index.row()] >= 0)
                selection->select(tableget->model()->index(moveTo[index.row()], index.column()),
                                  QItemSelectionModel::Select);
        }
        if (current.isValid() && moveTo[current.row()] >= 0)
            selection->setCurrentIndex(tableget->model()->index(moveTo[current.row()], current.column()),
                                       QItemSelectionModel::NoUpdate);
    }
    tableget->verticalScrollBar()->setValue(scroll);
    tableget->horizontalScrollBar()->setValue(across);

    showStatus();
    if (arrived > 0 && !isActiveWindow())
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
    const bool marked = m_new.contains(keyOf(*message));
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
    const QString code = m_shown.isEmpty() ? QString() : verificationCode(m_shown.first().内容);
    if (!code.isEmpty())
        line += QStringLiteral(" · 最新验证码 ") + code;
    setStatus(line);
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
    if (chosen)
        QGuiApplication::clipboard()->setText(chosen == copyCode ? code : text);
}
