#include "messagereader.h"

#include "numberkey.h"

#include "clipboard.h"
#include "recordwindow.h"
#include "smscode.h"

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

MessageReader::MessageReader(ReaderSession &session, QWidget *parent)
    : QDialog(parent)
    , m_session(&session)
{
    setWindowTitle(QStringLiteral("阅读短信"));
    auto *layout = new QVBoxLayout(this);
    makeTable();
    layout->addWidget(tableget);
    makeWhole();
    layout->addWidget(m_whole);
    layout->addLayout(makeStatusRow());
    resize(500, 430);
    connect(&session, &ReaderSession::pageChanged, this, &MessageReader::pageChanged);
    connect(&session, &ReaderSession::statusChanged, this, &MessageReader::showStatus);
    // The code came, or the number was asked for again: the reader comes forward.
    connect(&session, &ReaderSession::wanted, this, [this] {
        raise();
        activateWindow();
        QApplication::alert(this);
    });
    connect(&session, &ReaderSession::closed, this, [this] {
        if (isVisible())
            reject();
    });
    apply({});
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
    // Limited to the table's own focus, so that the copy key in the full-text box still copies the
    // text selected there.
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
    // Room for four lines: with a line spacing of 16 and a frame of 1, that is 64 + 2 + 8 = 74
    // pixels.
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
        if (!m_session || m_session->code().isEmpty())
            return;
        Clipboard::put(m_session->code());
        m_session->codeCopied();
    });
    m_tryAnother = new QPushButton(QStringLiteral("换一个号码"), this);
    m_tryAnother->setObjectName(QStringLiteral("tryAnother"));
    m_tryAnother->setAutoDefault(false);
    m_tryAnother->hide();
    connect(m_tryAnother, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->another();
    });
    // The service said no: kept, and the next number taken at once.
    m_refused = new QPushButton(QStringLiteral("这个号码被拒绝，换一个"), this);
    m_refused->setObjectName(QStringLiteral("refused"));
    m_refused->setAutoDefault(false);
    m_refused->setShortcut(QKeySequence(Qt::ALT | Qt::Key_R));
    m_refused->setToolTip(QStringLiteral("服务不接受这个号码：记下，以后不再为这个服务挑它，并马上换一个（Alt+R）"));
    m_refused->hide();
    connect(m_refused, &QPushButton::clicked, this, [this] {
        if (m_session)
            m_session->refused();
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

QString MessageReader::number() const
{
    return m_session ? m_session->number() : QString();
}

void MessageReader::offerRecord(QAction *action, MessageRecord &record)
{
    const auto shown = [this] { m_recordButton->setVisible(m_session && m_session->isSaved()); };
    shown();
    connect(m_session, &ReaderSession::savedChanged, this, shown);
    const auto open = [this, &record] {
        if (m_session && m_session->isSaved())
            RecordWindow::showFor(record, m_session->number(), this);
    };
    addAction(action);
    m_recordButton->setText(action->text());
    m_recordButton->setToolTip(
        QStringLiteral("本机记录的这个号码的短信（%1）").arg(action->shortcut().toString(QKeySequence::NativeText)));
    connect(m_recordButton, &QPushButton::clicked, this, open);
    // The key: in the window where it is pressed.
    connect(action, &QAction::triggered, this, [this, open] {
        if (isActiveWindow())
            open();
    });
}

bool MessageReader::isMarkedNew(int row) const
{
    return row >= 0 && row < m_marked.size() && m_marked[row];
}

void MessageReader::done(int result)
{
    // Closing ends the session, and the request under way with it.
    if (m_session)
        m_session->close();
    QDialog::done(result);
}

void MessageReader::pageChanged(const QVector<int> &moveTo, int arrived)
{
    // Reads held back move their rows one after the other.
    if (m_pending) {
        QVector<int> composed(m_pending->size());
        for (int row = 0; row < composed.size(); ++row) {
            const int at = (*m_pending)[row];
            composed[row] = at >= 0 && at < moveTo.size() ? moveTo[at] : -1;
        }
        m_pending = composed;
    } else {
        m_pending = moveTo;
    }
    applyWhenNotEditing();
    if (arrived > 0 && !isActiveWindow())
        QApplication::alert(this);
}

void MessageReader::applyWhenNotEditing()
{
    if (!m_pending || static_cast<MessageTable *>(tableget)->isEditing())
        return;
    const QVector<int> moveTo = std::move(*m_pending);
    m_pending.reset();
    apply(moveTo);
}

void MessageReader::apply(const QVector<int> &moveTo)
{
    if (!m_session)
        return;
    // The selection follows its messages to their new rows.
    QItemSelectionModel *selection = tableget->selectionModel();
    const QModelIndexList selected = selection->selectedIndexes();
    const QModelIndex current = selection->currentIndex();
    const int scroll = tableget->verticalScrollBar()->value();
    const int across = tableget->horizontalScrollBar()->value();

    m_shown = m_session->shown();
    m_marked.fill(false, kRows);
    for (int row = 0; row < kRows; ++row)
        setRow(row, row < m_shown.size() ? &m_shown[row] : nullptr);

    const auto movedTo = [&moveTo](int row) { return row < moveTo.size() ? moveTo[row] : -1; };
    if (!selected.isEmpty() || current.isValid()) {
        selection->clearSelection();
        for (const QModelIndex &index : selected) {
            if (movedTo(index.row()) >= 0)
                selection->select(tableget->model()->index(movedTo(index.row()), index.column()),
                                  QItemSelectionModel::Select);
        }
        if (current.isValid() && movedTo(current.row()) >= 0)
            selection->setCurrentIndex(tableget->model()->index(movedTo(current.row()), current.column()),
                                       QItemSelectionModel::NoUpdate);
    }
    tableget->verticalScrollBar()->setValue(scroll);
    tableget->horizontalScrollBar()->setValue(across);

    showStatus();
    showWhole();
}

void MessageReader::setRow(int row, const MessageEntry *message)
{
    if (!message) {
        for (int column = 0; column < 3; ++column)
            delete tableget->takeItem(row, column);
        return;
    }
    const QString texts[] = {numberOf(m_session->number()), message->内容, message->时间};
    QFont bold = tableget->font();
    bold.setBold(true);
    const bool marked = m_session->isNew(row);
    m_marked[row] = marked;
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
            item->setToolTip(message->发件人.isEmpty()
                                 ? texts[column]
                                 : QStringLiteral("发件人：%1\n%2").arg(message->发件人, texts[column]));
        item->setData(Qt::FontRole, marked ? QVariant(bold) : QVariant());
    }
}

void MessageReader::showStatus()
{
    if (!m_session)
        return;
    const QString &code = m_session->code();
    m_copyCode->setEnabled(!code.isEmpty());
    m_copyCode->setAccessibleName(code.isEmpty() ? m_copyCode->text() : QStringLiteral("复制验证码 %1").arg(code));
    m_tryAnother->setVisible(m_session->offersAnother());
    m_refused->setVisible(m_session->offersRefused());
    // The whole line is also the tooltip: the label may cut it short.
    const QString line = m_session->statusLine();
    m_status->setText(line);
    m_status->setToolTip(line);
}

// Returns -1 when nothing is selected. The current cell counts only if it is selected, since the
// two can differ.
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
    // Without a usable selection the first row is shown, which is the newest message; with no
    // messages the box is emptied.
    if (row < 0 || row >= m_shown.size())
        row = 0;
    const QString text = m_shown.isEmpty() ? QString() : m_shown[row].内容;
    // Setting the text drops the user's selection and scroll position in the box, so a refresh
    // that leaves the message unchanged doesn't touch it.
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
    m_session->userCopied();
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
        if (m_session)
            m_session->userCopied();
    }
}
