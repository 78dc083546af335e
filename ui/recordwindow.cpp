#include "recordwindow.h"

#include "numberkey.h"

#include "clipboard.h"
#include "numbercommands.h"
#include "recordmodel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

// makeWidgets() has to run before layOut(), which only places widgets that already exist, and
// before the connections below, which need m_model.
RecordWindow::RecordWindow(MessageRecord &record, const QString &number, QWidget *parent)
    : QDialog(parent)
    , m_record(record)
    , m_number(number)
{
    setWindowTitle(QStringLiteral("短信记录"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                   | Qt::WindowCloseButtonHint);
    // A closed window deletes itself, so a pointer from showFor() must not be kept past closing.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(960, 560);
    makeWidgets();
    layOut();
    connect(&m_record, &MessageRecord::stateChanged, this, &RecordWindow::showBottomLine);
    // Messages kept while the window is open show at once.
    connect(&m_record, &MessageRecord::written, m_model, &RecordModel::refresh);
}

void RecordWindow::paintEvent(QPaintEvent *event)
{
    // The rows are asked for once the window is on the screen: its first
    // paint and the rows' come in two turns, not one.
    if (!m_painted) {
        // Set at the first paint so that later repaints ask for nothing; from here on setNumber()
        // queries by itself.
        m_painted = true;
        // The timer has this window as its context: if the window is destroyed first, requery() is
        // not called.
        QTimer::singleShot(0, this, &RecordWindow::requery);
    }
    QDialog::paintEvent(event);
}

void RecordWindow::warmUp(MessageRecord &record)
{
    // Rendered, it asks for no rows: they are asked a turn after its first
    // paint, by which time it is gone.
    RecordWindow window(record, QString());
    // This window lives on the stack, so Qt must not delete it.
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.grab();
}

RecordWindow *RecordWindow::showFor(MessageRecord &record, const QString &number, QWidget *parent)
{
    // The parent's direct children are the only record of an open window. Without a parent nothing
    // is found and each call makes another window.
    auto *window = parent ? parent->findChild<RecordWindow *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (window)
        window->setNumber(number);
    else
        window = new RecordWindow(record, number, parent);
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void RecordWindow::makeWidgets()
{
    m_model = new RecordModel(m_record, this);
    m_scope = new QComboBox(this);
    m_scope->setAccessibleName(QStringLiteral("显示哪些号码"));
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("recordSearch"));
    m_search->setPlaceholderText(QStringLiteral("搜索内容、服务、验证码或号码"));
    m_search->setClearButtonEnabled(true);
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("recordTable"));
    m_table->setAccessibleName(QStringLiteral("短信记录"));
    m_table->setModel(m_model);
    setUpNumberList(m_table);
    // Sections exist only once the model is set, so this follows setModel(). The other four
    // columns take 150 + 270 + 100 + 90 = 610 pixels, which leaves the text somewhat under 350 of
    // the opening width of 960.
    m_table->horizontalHeader()->setSectionResizeMode(RecordModel::TextColumn, QHeaderView::Stretch);
    m_table->setColumnWidth(RecordModel::NumberColumn, 150);
    m_table->setColumnWidth(RecordModel::TimeColumn, 270);
    m_table->setColumnWidth(RecordModel::ServiceColumn, 100);
    m_table->setColumnWidth(RecordModel::CodeColumn, 90);
    m_bottom = new QLabel(this);
    m_bottom->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_status = new QLabel(this);

    m_copyAction = tableKey(m_table, QStringLiteral("复制验证码"), QKeySequence::Copy);
    connect(m_copyAction, &QAction::triggered, this, &RecordWindow::copyCode);
    m_exportAction = new QAction(QStringLiteral("导出 CSV…"), this);
    m_exportAction->setShortcut(QKeySequence::Save);
    m_exportAction->setShortcutContext(Qt::WindowShortcut);
    // Added to the window itself, so the shortcut works wherever the focus is inside it.
    addAction(m_exportAction);
    connect(m_exportAction, &QAction::triggered, this, &RecordWindow::askExport);
    m_copy = new QPushButton(m_copyAction->text(), this);
    m_copy->setToolTip(QStringLiteral("复制所选短信的验证码，没有验证码时复制整条短信（Ctrl+C）"));
    // The button triggers the action instead of calling copyCode(), so both share one path. A
    // disabled action ignores trigger(), hence updateButtons sets the two alike.
    connect(m_copy, &QPushButton::clicked, m_copyAction, &QAction::trigger);
    m_export = new QPushButton(m_exportAction->text(), this);
    m_export->setToolTip(QStringLiteral("把显示的短信写成 CSV 文件（Ctrl+S）"));
    connect(m_export, &QPushButton::clicked, m_exportAction, &QAction::trigger);

    // activated comes from the user's choice alone, so refilling the box in setNumber() starts no
    // query from here.
    connect(m_scope, QOverload<int>::of(&QComboBox::activated), this, &RecordWindow::requery);
    connect(m_search, &QLineEdit::textChanged, this, &RecordWindow::requery);
    connect(m_model, &RecordModel::totalChanged, this, &RecordWindow::showBottomLine);
    const auto showMenu = [this](const QPoint &at) {
        QMenu menu(this);
        menu.addAction(m_copyAction);
        menu.addAction(m_exportAction);
        // The position is relative to the viewport, which excludes the headers, so it is mapped
        // from there and not from the table.
        menu.exec(m_table->viewport()->mapToGlobal(at));
    };
    connect(m_table, &QWidget::customContextMenuRequested, this, showMenu);
    openMenuFromKeyboard(m_table, showMenu);
    const auto updateButtons = [this] {
        const bool any = currentMessage() != nullptr;
        m_copyAction->setEnabled(any);
        m_copy->setEnabled(any);
    };
    // A model reset clears the selection without selectionChanged, so the buttons need this signal
    // as well.
    connect(m_model, &QAbstractItemModel::modelReset, this, updateButtons);
    // setModel() creates the selection model; setting another model later would leave this
    // connection on the old one.
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, updateButtons);
    updateButtons();
    setNumber(m_number);
}

void RecordWindow::layOut()
{
    auto *top = new QHBoxLayout;
    auto *scopeLabel = new QLabel(QStringLiteral("号码(&N)："), this);
    scopeLabel->setBuddy(m_scope);
    auto *searchLabel = new QLabel(QStringLiteral("搜索(&F)："), this);
    searchLabel->setBuddy(m_search);
    top->addWidget(scopeLabel);
    top->addWidget(m_scope);
    top->addSpacing(12);
    top->addWidget(searchLabel);
    top->addWidget(m_search, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_status, 1);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_export);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    // With auto-default off here and on the two buttons below, Enter in the search field presses
    // none of them.
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
    layout->addWidget(m_bottom);
    for (QPushButton *b : {m_copy, m_export})
        b->setAutoDefault(false);
    setTabOrder(m_scope, m_search);
    setTabOrder(m_search, m_table);
    m_search->setFocus();
}

// The number asked for is at index 0 in either case: "+123" gives the box "+123" and the entry for
// all numbers, an empty number gives that entry alone. The search text stays as it was.
void RecordWindow::setNumber(const QString &number)
{
    m_number = number;
    m_scope->clear();
    if (!number.isEmpty())
        m_scope->addItem(number, number);
    m_scope->addItem(QStringLiteral("所有号码"), QString());
    m_scope->setCurrentIndex(0);
    // Before the first paint the query is left to paintEvent(), which reads the box as it stands
    // then.
    if (m_painted)
        requery();
}

void RecordWindow::requery()
{
    // The item's data is used, not its label: the entry for all numbers carries an empty string.
    m_model->setQuery({m_scope->currentData().toString(), m_search->text()});
}

// The pointer leads into the model's own rows, so use it at once and do not keep it across a
// change of the model.
const KeptMessage *RecordWindow::currentMessage() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : &m_model->message(rows.first().row());
}

void RecordWindow::copyCode()
{
    const KeptMessage *m = currentMessage();
    if (!m)
        return;
    Clipboard::put(m->code.isEmpty() ? m->text : m->code);
    m_status->setText(m->code.isEmpty() ? QStringLiteral("已复制短信内容")
                                        : QStringLiteral("已复制验证码 %1").arg(m->code));
}

void RecordWindow::askExport()
{
    const QString home = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString name = m_model->query().number.isEmpty()
        ? QStringLiteral("短信记录.csv")
        : QStringLiteral("短信记录-%1.csv").arg(numberOf(m_model->query().number).remove(QLatin1Char('+')));
    m_dialogs.show([this, home, name] {
        const QString file = QFileDialog::getSaveFileName(
            this, QStringLiteral("导出 CSV"), home + QLatin1Char('/') + name, QStringLiteral("CSV 文件 (*.csv)"));
        if (!file.isEmpty())
            exportTo(file);
    });
}

void RecordWindow::exportTo(const QString &file)
{
    m_status->setText(QStringLiteral("正在导出…"));
    // The query is handed over, not the loaded rows, so the export does not depend on how far the
    // table was scrolled.
    m_record.exportCsv(m_model->query(), file, this, [this, file](const QString &error) {
        if (error.isEmpty()) {
            m_status->setText(QStringLiteral("已导出到 %1").arg(QDir::toNativeSeparators(file)));
        } else {
            m_status->clear();
            m_dialogs.notice(this, QStringLiteral("导出 CSV 失败!"), error);
        }
        // Emitted after success and failure alike, so a listener hears of each end.
        emit exported(file, error);
    });
}

void RecordWindow::showBottomLine()
{
    const RecordState &state = m_record.state();
    const int total = m_model->total();
    const QString count = total < 0 ? QStringLiteral("正在统计…") : QStringLiteral("显示 %1 条短信").arg(total);
    // The three values are filled in by one arg() call: a path that itself contains "%1" is then
    // not taken for a placeholder.
    QString line = QStringLiteral("%1 · 数据库 %2 · %3")
                       .arg(count, QLocale().formattedDataSize(state.bytes), QDir::toNativeSeparators(state.path));
    if (!state.readOnlyBecause.isEmpty())
        line += QStringLiteral(" · ") + state.readOnlyBecause;
    m_bottom->setText(line);
}
