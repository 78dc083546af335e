#include "numberpicker.h"

#include "numberkey.h"

#include "columnfit.h"
#include "countries.h"
#include "notice.h"
#include "numbercommands.h"
#include "pickermodel.h"
#include "programcore.h"
#include "savednumbers.h"
#include "trace.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

const QString kAllCountries = QStringLiteral("全部国家");
const QString kServiceKey = QStringLiteral("picker/service");
const QString kCountryKey = QStringLiteral("picker/country");
// A window the system does not paint checks all the same.
constexpr int kCheckAfterShownMs = 250;

} // namespace

NumberPicker::NumberPicker(ProgramCore &core)
    : m_core(core)
    , m_session(core.picker())
    , m_model(new PickerModel(m_session, this))
    , m_order(new PickerOrder(m_model, this))
{
    setWindowTitle(QStringLiteral("挑选号码"));
    resize(820, 560);
    makeControls();
    makeTable();
    makeCommands();
    layOut();
    followTheSession();
    loadSettings();
}

void NumberPicker::makeControls()
{
    m_wanted = new QLineEdit(this);
    m_wanted->setObjectName(QStringLiteral("pickerWanted"));
    m_wanted->setAccessibleName(QStringLiteral("要注册的服务"));
    m_wanted->setPlaceholderText(QStringLiteral("例如 telegram"));
    m_wanted->setClearButtonEnabled(true);
    connect(m_wanted, &QLineEdit::textChanged, &m_session, &PickerSession::setWanted);
    m_countryBox = new QComboBox(this);
    m_countryBox->setObjectName(QStringLiteral("pickerCountry"));
    m_countryBox->setAccessibleName(QStringLiteral("国家"));
    m_countryBox->addItem(kAllCountries);
    connect(m_countryBox, QOverload<int>::of(&QComboBox::activated), this, &NumberPicker::countryChosen);
    m_useBest = new QPushButton(QStringLiteral("用这个号码"), this);
    m_useBest->setObjectName(QStringLiteral("pickerUseBest"));
    m_useBest->setEnabled(false);
    connect(m_useBest, &QPushButton::clicked, this, [this] {
        if (m_core.mayRead())
            m_session.takeChoice();
    });
    connect(m_wanted, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_followBest = !text.trimmed().isEmpty();
        showBest();
    });
    m_recheck = new QPushButton(QStringLiteral("重新检查"), this);
    m_recheck->setObjectName(QStringLiteral("pickerRecheck"));
    connect(m_recheck, &QPushButton::clicked, this, &NumberPicker::recheck);
}

void NumberPicker::makeTable()
{
    m_table = new QTableView(this);
    m_table->setObjectName(QStringLiteral("pickerTable"));
    m_table->setAccessibleName(QStringLiteral("挑选号码列表"));
    m_table->setModel(m_order);
    setUpNumberList(m_table);
    fitTheColumns();
    // The user's own selecting and scrolling end the following of the choice.
    m_table->installEventFilter(this);
    // Mouse presses and the wheel reach the viewport while keys reach the table itself, so both
    // are watched.
    m_table->viewport()->installEventFilter(this);
    // actionTriggered comes from the user's handling of the bar. showBest() scrolls by setting the
    // bar's value, which does not emit it, so the picker does not end its own following.
    connect(m_table->verticalScrollBar(), &QScrollBar::actionTriggered, this, &NumberPicker::userTookOver);
    connect(m_table, &QWidget::customContextMenuRequested, this, &NumberPicker::showMenu);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
        // The index is the sorted view's; numberAt() maps it to the model.
        const QString number = numberAt(index.row());
        // Greyed while a read is on its way, as its menu entry is.
        if (!number.isEmpty() && m_commands->read()->isEnabled())
            emit readRequested(number);
    });
}

void NumberPicker::makeCommands()
{
    m_commands = new NumberCommands(this, m_core.saved(), [this] { return selectedEntry(); });
    m_commands->addKeysTo(m_table);
    openMenuFromKeyboard(m_table, [this](const QPoint &at) { showMenu(at); });
    // Ctrl+F: to the service field.
    auto *find = new QAction(this);
    find->setShortcut(QKeySequence::Find);
    addAction(find);
    connect(find, &QAction::triggered, this, [this] {
        m_wanted->setFocus(Qt::ShortcutFocusReason);
        m_wanted->selectAll();
    });
    connect(m_commands, &NumberCommands::readRequested, this, &NumberPicker::readRequested);
    connect(m_commands, &NumberCommands::copied, this, [this](const QString &number) {
        m_note = QStringLiteral("已复制 %1").arg(numberOf(number));
        showStatus();
    });
    connect(m_commands, &NumberCommands::saved, this, [this](const QString &, const StoreOutcome &outcome) {
        if (noticeFor(outcome, QStringLiteral("收藏号码失败!")))
            m_dialogs.storeNotice(this, outcome, QStringLiteral("收藏号码失败!"));
        else
            m_dialogs.notice(this, QStringLiteral("收藏号码成功!"));
    });
}

void NumberPicker::layOut()
{
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("pickerStatus"));
    m_status->setAccessibleName(QStringLiteral("检查状态"));
    m_status->setTextFormat(Qt::PlainText);
    // Ignoring the width hint keeps a long status line from widening the window; the tooltip has
    // the whole line.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *top = new QHBoxLayout;
    auto *wantedLabel = new QLabel(QStringLiteral("要注册的服务"), this);
    wantedLabel->setBuddy(m_wanted);
    top->addWidget(wantedLabel);
    top->addWidget(m_wanted, 1);
    top->addWidget(m_countryBox);
    top->addWidget(m_useBest);
    top->addWidget(m_recheck);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);
}

void NumberPicker::followTheSession()
{
    connect(&m_session, &PickerSession::statusChanged, this, &NumberPicker::showStatus);
    // The choice moves as rows take their places, even while it stays the
    // same number: the view follows it wherever it goes.
    connect(&m_session, &PickerSession::statusChanged, this, &NumberPicker::showBest);
    connect(&m_session, &PickerSession::choiceChanged, this, &NumberPicker::showBest);
}

void NumberPicker::loadSettings()
{
    m_settings = SettingsFile(m_core.saved().settingsPath());
    m_wanted->setText(m_settings.value(kServiceKey).toString());
    // A name kept by an earlier build ("英国") is the country's key now.
    m_country = countryKey(m_settings.value(kCountryKey).toString());
    connect(m_wanted, &QLineEdit::textChanged, this, [this](const QString &text) { remember(kServiceKey, text); });
    // Written once typing pauses, not at every key: a write waits for the disk.
    m_rememberDue.setSingleShot(true);
    m_rememberDue.setInterval(kRememberAfterMs);
    connect(&m_rememberDue, &QTimer::timeout, this, &NumberPicker::writeRemembered);
    m_checkDue.setSingleShot(true);
    m_checkDue.setInterval(kCheckAfterShownMs);
    connect(&m_checkDue, &QTimer::timeout, this, &NumberPicker::recheck);
}

void NumberPicker::showBest()
{
    const int best = m_session.choice();
    if (!m_followBest || best < 0)
        return;
    const QModelIndex at = m_order->mapFromSource(m_model->index(best, PickerModel::NumberColumn));
    if (!at.isValid())
        return;
    if (m_table->selectionModel()->currentIndex().row() != at.row() || !m_table->selectionModel()->hasSelection())
        m_table->setCurrentIndex(at);
    m_table->scrollTo(at, QAbstractItemView::EnsureVisible);
}

// Holds until the service text changes, a country is chosen or the numbers are checked again.
void NumberPicker::userTookOver()
{
    m_followBest = false;
}

bool NumberPicker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_table->viewport()) {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)
            userTookOver();
    } else if (watched == m_table && event->type() == QEvent::KeyPress) {
        // Only keys that move the selection count; copying or reading with a key leaves the
        // following on.
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            userTookOver();
            break;
        default:
            break;
        }
    }
    // Events are only observed here and still reach the table.
    return QWidget::eventFilter(watched, event);
}

void NumberPicker::fitTheColumns()
{
    // Ages change in place while the window is open: their widest forms
    // count from the start, so that columns do not jump as results come.
    QVector<QStringList> texts(PickerModel::ColumnCount);
    texts[PickerModel::LatestColumn]
        = widestAgeTexts() + QStringList{QStringLiteral("时间未知"), QStringLiteral("读取失败")};
    texts[PickerModel::LastDayColumn] << QStringLiteral("999");
    for (int row = 0; row < m_session.rowCount(); ++row) {
        texts[PickerModel::NumberColumn] << numberOf(m_session.row(row).entry.手机号);
        texts[PickerModel::CountryColumn] << m_session.row(row).entry.国家;
    }
    fitColumns(m_table, PickerModel::ServicesColumn, texts);
}

void NumberPicker::setReadEnabled(bool enabled)
{
    // This one action's state governs the menu entry, the Enter keys and the double click alike.
    m_commands->read()->setEnabled(enabled);
}

void NumberPicker::open()
{
    // Read before show(), which would make it true. A window already open checks again at once;
    // one just opened waits for its first paint, or for the timer.
    const bool shown = isVisible();
    show();
    raise();
    activateWindow();
    if (shown)
        recheck();
    else
        m_checkDue.start();
}

void NumberPicker::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (m_checkDue.isActive()) {
        // Stopped first, so that later paints do not ask for another check. The check itself waits
        // for the event loop, because it changes widgets and must not do so in the middle of
        // painting.
        m_checkDue.stop();
        QTimer::singleShot(0, this, &NumberPicker::recheck);
    }
}

NumberPicker::~NumberPicker()
{
    writeRemembered();
}

void NumberPicker::remember(const QString &key, const QString &value)
{
    m_remembered.insert(key, value);
    m_rememberDue.start();
}

void NumberPicker::writeRemembered()
{
    m_rememberDue.stop();
    for (auto it = m_remembered.cbegin(); it != m_remembered.cend(); ++it)
        m_settings.setValue(it.key(), it.value());
    m_remembered.clear();
}

void NumberPicker::closeEvent(QCloseEvent *event)
{
    // Nothing of the check goes on once the window has closed, and the next
    // opening shows none of it before its own; a check not yet begun never is.
    m_checkDue.stop();
    m_session.stop();
    m_model->setShown(false);
    writeRemembered();
    QWidget::closeEvent(event);
}

void NumberPicker::recheck()
{
    m_checkDue.stop();
    m_note.clear();
    m_model->setShown(true);
    m_session.start();
    m_countryBox->clear();
    m_countryBox->addItem(kAllCountries);
    // Each country once, by its Chinese name, however the sites name it.
    for (const QString &key : m_session.countries())
        m_countryBox->addItem(countryName(key), key);
    // The country chosen before, while the table has it.
    m_countryBox->setCurrentIndex(m_country.isEmpty() ? 0 : std::max(0, m_countryBox->findData(m_country)));
    m_followBest = !m_wanted->text().trimmed().isEmpty();
    fitTheColumns();
    showCountry();
}

void NumberPicker::countryChosen()
{
    m_country = m_countryBox->currentIndex() > 0 ? m_countryBox->currentData().toString() : QString();
    // Kept by its name, as earlier builds keep and read it.
    remember(kCountryKey, countryName(m_country));
    m_followBest = !m_wanted->text().trimmed().isEmpty();
    showCountry();
}

void NumberPicker::showCountry()
{
    m_session.setCountry(m_countryBox->currentIndex() > 0 ? m_countryBox->currentData().toString() : QString());
    showBest();
}

void NumberPicker::showStatus()
{
    const QString line = m_session.statusLine();
    m_status->setText(m_note.isEmpty() ? line : line + QStringLiteral(" · ") + m_note);
    m_status->setToolTip(m_status->text());
    m_useBest->setEnabled(m_session.choice() >= 0);
    m_useBest->setToolTip(m_session.choiceTip());
}

QString NumberPicker::numberAt(int row) const
{
    const QModelIndex at = m_order->mapToSource(m_order->index(row, PickerModel::NumberColumn));
    return at.isValid() ? m_session.row(at.row()).entry.手机号 : QString();
}

NumberEntry NumberPicker::selectedEntry() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    return m_session.row(m_order->mapToSource(rows.first()).row()).entry;
}

void NumberPicker::showMenu(const QPoint &pos)
{
    const QModelIndex at = m_table->indexAt(pos);
    // No menu over empty space, nor from the keyboard when the table has no rows.
    if (!at.isValid())
        return;
    // The commands act on the selected entry, so the row under the pointer has to be selected
    // before the menu opens.
    m_table->selectRow(at.row());
    QMenu menu(this);
    menu.addActions({m_commands->read(), m_commands->copy(), m_commands->save()});
    menu.exec(m_table->viewport()->mapToGlobal(pos));
}
