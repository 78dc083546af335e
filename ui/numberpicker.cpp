#include "numberpicker.h"

#include "columnfit.h"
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
// Ages are shown to the minute, from a clock read every second: none is
// short by more than that.
constexpr int kAgeTickMs = 1000;
// A window the system does not paint checks all the same.
constexpr int kCheckAfterShownMs = 250;

} // namespace

NumberPicker::NumberPicker(ProgramCore &core)
    : m_core(core)
    , m_model(new PickerModel(core.clock(), core.takes(), this))
    , m_order(new PickerOrder(m_model, this))
{
    setWindowTitle(QStringLiteral("挑选号码"));
    resize(820, 560);
    makeControls();
    makeTable();
    makeCommands();
    layOut();
    followTheScan();
    loadSettings();
}

void NumberPicker::makeControls()
{
    m_wanted = new QLineEdit(this);
    m_wanted->setObjectName(QStringLiteral("pickerWanted"));
    m_wanted->setAccessibleName(QStringLiteral("要注册的服务"));
    m_wanted->setPlaceholderText(QStringLiteral("例如 telegram"));
    m_wanted->setClearButtonEnabled(true);
    connect(m_wanted, &QLineEdit::textChanged, m_model, &PickerModel::setWanted);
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
            m_core.take().takeBest(m_wanted->text());
    });
    // A number taken is tried: the choice moves on.
    connect(&m_core.take(), &TakeFlow::taken, this, &NumberPicker::updateBest);
    connect(m_wanted, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_followBest = !text.trimmed().isEmpty();
        updateBest();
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
    m_table->viewport()->installEventFilter(this);
    connect(m_table->verticalScrollBar(), &QScrollBar::actionTriggered, this, &NumberPicker::userTookOver);
    connect(m_table, &QWidget::customContextMenuRequested, this, &NumberPicker::showMenu);
    connect(m_table, &QTableView::doubleClicked, this, [this](const QModelIndex &index) {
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
        m_note = QStringLiteral("已复制 %1").arg(number);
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

void NumberPicker::followTheScan()
{
    NumberScan *scan = &m_core.check().scan();
    connect(scan, &NumberScan::numberRead, this, [this](const QString &number, const QList<MessageEntry> &messages) {
        m_model->numberRead(number, messages);
        updateBest();
        showStatus();
    });
    connect(scan, &NumberScan::numberFailed, this, [this](const QString &number, const SiteOutcome &outcome) {
        m_model->numberFailed(number, outcome.reason);
        updateBest();
        showStatus();
    });
    connect(scan, &NumberScan::paused, this, [this](const QDateTime &until, const SiteOutcome &why) {
        m_note
            = QStringLiteral("网站要求放慢，%1 继续（%2）").arg(until.toString(QStringLiteral("HH:mm:ss")), why.reason);
        showStatus();
    });
    connect(scan, &NumberScan::resumed, this, [this] {
        m_note.clear();
        showStatus();
    });
    connect(scan, &NumberScan::stopped, this, [this](const SiteOutcome &why) {
        m_note = QStringLiteral("已停止：%1").arg(why.reason);
        showStatus();
    });
    connect(scan, &NumberScan::finished, this, [this] {
        m_note.clear();
        updateBest();
        showStatus();
    });
    m_ages.setInterval(kAgeTickMs);
    connect(&m_ages, &QTimer::timeout, m_model, &PickerModel::clockMoved);
    connect(m_model, &PickerModel::agesMoved, this, &NumberPicker::showStatus);
    connect(m_model, &PickerModel::factsMoved, this, [this] {
        updateBest();
        showStatus();
    });
    connect(m_model, &PickerModel::agesMoved, this, &NumberPicker::updateBest);
}

void NumberPicker::loadSettings()
{
    m_settings = SettingsFile(m_core.saved().settingsPath());
    m_wanted->setText(m_settings.value(kServiceKey).toString());
    m_country = m_settings.value(kCountryKey).toString();
    connect(m_wanted, &QLineEdit::textChanged, this, [this](const QString &text) { remember(kServiceKey, text); });
    // Written once typing pauses, not at every key: a write waits for the disk.
    m_rememberDue.setSingleShot(true);
    m_rememberDue.setInterval(kRememberAfterMs);
    connect(&m_rememberDue, &QTimer::timeout, this, &NumberPicker::writeRemembered);
    m_checkDue.setSingleShot(true);
    m_checkDue.setInterval(kCheckAfterShownMs);
    connect(&m_checkDue, &QTimer::timeout, this, &NumberPicker::recheck);
}

void NumberPicker::updateBest()
{
    const QString wanted = m_wanted->text().trimmed();
    int best = -1;
    if (!wanted.isEmpty()) {
        // The choice the take flow makes, so that the bold row is the number
        // 用这个号码 takes.
        const std::optional<NumberEntry> chosen = m_core.check().best(wanted, m_core.take().tried(wanted));
        best = chosen ? m_model->rowOf(chosen->手机号) : -1;
    }
    m_model->setBest(best);
    m_useBest->setEnabled(best >= 0);
    // Numbers with messages, none of whose times could be placed on the site's clock.
    const auto agesUnknown = [this] {
        bool withMessages = false;
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const PickerView &view = m_model->viewAt(row);
            if (view.rank != PickerRank::Alive)
                continue;
            if (view.newestAgeS < std::numeric_limits<qint64>::max())
                return false;
            withMessages = true;
        }
        return withMessages;
    };
    if (best >= 0)
        m_useBest->setToolTip(
            QStringLiteral("复制 %1，并等待 %2 的验证码").arg(m_model->rowAt(best).entry.手机号, wanted));
    else if (wanted.isEmpty())
        m_useBest->setToolTip(QStringLiteral("先填写要注册的服务"));
    else if (m_core.check().isRunning())
        m_useBest->setToolTip(QStringLiteral("检查中…"));
    else if (agesUnknown())
        m_useBest->setToolTip(
            QStringLiteral("网站的短信时间无法换算，看不出哪个号码%1内收过短信").arg(spanText(kAliveS)));
    else
        m_useBest->setToolTip(QStringLiteral("没有%1内收过短信、且未被 %2 用过的号码").arg(spanText(kAliveS), wanted));
    const QString chosen = best >= 0 ? m_model->rowAt(best).entry.手机号 : QString();
    if (chosen != m_shownBest) {
        m_shownBest = chosen;
        if (!chosen.isEmpty())
            trace(kTraceChoice, {chosen, wanted});
    }
    showBest();
}

void NumberPicker::showBest()
{
    const int best = m_model->best();
    if (!m_followBest || best < 0)
        return;
    const QModelIndex at = m_order->mapFromSource(m_model->index(best, PickerModel::NumberColumn));
    if (!at.isValid())
        return;
    if (m_table->selectionModel()->currentIndex().row() != at.row() || !m_table->selectionModel()->hasSelection())
        m_table->setCurrentIndex(at);
    m_table->scrollTo(at, QAbstractItemView::EnsureVisible);
}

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
    for (int row = 0; row < m_model->rowCount(); ++row) {
        texts[PickerModel::NumberColumn] << m_model->rowAt(row).entry.手机号;
        texts[PickerModel::CountryColumn] << m_model->rowAt(row).entry.国家;
    }
    fitColumns(m_table, PickerModel::ServicesColumn, texts);
}

void NumberPicker::setReadEnabled(bool enabled)
{
    m_commands->read()->setEnabled(enabled);
}

void NumberPicker::open()
{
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
    m_core.check().cancel();
    // A closed picker has no ages to move: the program in the tray stays idle.
    m_ages.stop();
    m_model->setNumbers({});
    showStatus();
    writeRemembered();
    QWidget::closeEvent(event);
}

void NumberPicker::recheck()
{
    m_checkDue.stop();
    m_note.clear();
    const QList<NumberEntry> entries = m_core.numbers().entries();
    m_model->setNumbers(entries);
    m_ages.start();
    QStringList countries;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const QString &country = m_model->rowAt(row).entry.国家;
        if (!country.isEmpty() && !countries.contains(country))
            countries << country;
    }
    m_countryBox->clear();
    m_countryBox->addItem(kAllCountries);
    m_countryBox->addItems(countries);
    // The country chosen before, while the table has it.
    m_countryBox->setCurrentIndex(m_country.isEmpty() ? 0 : std::max(0, m_countryBox->findText(m_country)));
    m_followBest = !m_wanted->text().trimmed().isEmpty();
    fitTheColumns();
    m_core.check().start(entries);
    showCountry();
}

void NumberPicker::countryChosen()
{
    m_country = m_countryBox->currentIndex() > 0 ? m_countryBox->currentText() : QString();
    remember(kCountryKey, m_country);
    m_followBest = !m_wanted->text().trimmed().isEmpty();
    showCountry();
}

void NumberPicker::showCountry()
{
    const QString country = m_countryBox->currentIndex() > 0 ? m_countryBox->currentText() : QString();
    m_order->setCountry(country);
    m_core.check().setCountry(country);
    updateBest();
    // The chosen country's numbers are read first.
    if (!country.isEmpty()) {
        QStringList first;
        for (int row = 0; row < m_model->rowCount(); ++row)
            if (m_model->rowAt(row).entry.国家 == country)
                first << m_model->rowAt(row).entry.手机号;
        m_core.check().scan().putFirst(first);
    }
    showStatus();
}

void NumberPicker::showStatus()
{
    QString line = QStringLiteral("已检查 %1/%2 · 24 小时内有短信 %3 个")
                       .arg(m_model->checked())
                       .arg(m_model->rowCount())
                       .arg(m_model->alive());
    const int best = m_model->best();
    if (best >= 0) {
        const PickerView &view = m_model->viewAt(best);
        line += QStringLiteral(" · 推荐 %1 · %2有短信 · 24 小时 %3 条")
                    .arg(m_model->rowAt(best).entry.手机号, view.latest, lastDayText(view));
    }
    if (best >= 0 && m_model->viewAt(best).brought)
        line += QStringLiteral(" · 上次收到过 %1 的验证码").arg(m_model->facts().service);
    // Why another country comes first.
    const QString avoided = m_wanted->text().trimmed().isEmpty() ? QString() : avoidedText(m_model->facts());
    if (!avoided.isEmpty())
        line += QStringLiteral(" · ") + avoided;
    if (!m_note.isEmpty())
        line += QStringLiteral(" · ") + m_note;
    m_status->setText(line);
    m_status->setToolTip(line);
}

QString NumberPicker::numberAt(int row) const
{
    const QModelIndex at = m_order->mapToSource(m_order->index(row, PickerModel::NumberColumn));
    return at.isValid() ? m_model->rowAt(at.row()).entry.手机号 : QString();
}

NumberEntry NumberPicker::selectedEntry() const
{
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return {};
    return m_model->rowAt(m_order->mapToSource(rows.first()).row()).entry;
}

void NumberPicker::showMenu(const QPoint &pos)
{
    const QModelIndex at = m_table->indexAt(pos);
    if (!at.isValid())
        return;
    m_table->selectRow(at.row());
    QMenu menu(this);
    menu.addActions({m_commands->read(), m_commands->copy(), m_commands->save()});
    menu.exec(m_table->viewport()->mapToGlobal(pos));
}
