#include "numberpicker.h"

#include "notice.h"
#include "savednumbers.h"
#include "sitetime.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kAllCountries = QStringLiteral("全部国家");
// Ages are shown to the minute.
constexpr int kAgeTickMs = 30000;

} // namespace

NumberPicker::NumberPicker(NumberSite &site, SiteJobs &jobs, SavedNumbers &saved,
                           std::function<QList<NumberEntry>()> numbers)
    : m_saved(saved)
    , m_numbers(std::move(numbers))
    , m_scan(site, jobs)
{
    setWindowTitle(QStringLiteral("挑选号码"));
    resize(820, 560);

    m_wanted = new QLineEdit(this);
    m_wanted->setObjectName(QStringLiteral("pickerWanted"));
    m_wanted->setPlaceholderText(QStringLiteral("例如 telegram"));
    m_wanted->setClearButtonEnabled(true);
    connect(m_wanted, &QLineEdit::textChanged, this, &NumberPicker::refill);
    m_country = new QComboBox(this);
    m_country->setObjectName(QStringLiteral("pickerCountry"));
    m_country->addItem(kAllCountries);
    connect(m_country, QOverload<int>::of(&QComboBox::activated), this, &NumberPicker::countryChosen);
    auto *again = new QPushButton(QStringLiteral("重新检查"), this);
    again->setObjectName(QStringLiteral("pickerRecheck"));
    connect(again, &QPushButton::clicked, this, &NumberPicker::recheck);

    m_table = new QTableWidget(0, 5, this);
    m_table->setObjectName(QStringLiteral("pickerTable"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("手机号码"), QStringLiteral("国家"), QStringLiteral("最近短信"),
                                        QStringLiteral("24小时短信"), QStringLiteral("用过的服务")});
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_table, &QWidget::customContextMenuRequested, this, &NumberPicker::showMenu);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, [this](int row) {
        const QString number = numberAt(row);
        if (!number.isEmpty())
            emit readRequested(number);
    });

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("pickerStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("要注册的服务"), this));
    top->addWidget(m_wanted, 1);
    top->addWidget(m_country);
    top->addWidget(again);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_status);

    connect(&m_scan, &NumberScan::numberRead, this, &NumberPicker::numberRead);
    connect(&m_scan, &NumberScan::numberFailed, this, &NumberPicker::numberFailed);
    connect(&m_scan, &NumberScan::paused, this, [this](const QDateTime &until, const SiteOutcome &why) {
        m_note
            = QStringLiteral("网站要求放慢，%1 继续（%2）").arg(until.toString(QStringLiteral("HH:mm:ss")), why.reason);
        showStatus();
    });
    connect(&m_scan, &NumberScan::resumed, this, [this] {
        m_note.clear();
        showStatus();
    });
    connect(&m_scan, &NumberScan::stopped, this, [this](const SiteOutcome &why) {
        m_note = QStringLiteral("已停止：%1").arg(why.reason);
        showStatus();
    });
    connect(&m_scan, &NumberScan::finished, this, [this] {
        m_note.clear();
        showStatus();
    });
    m_ages.setInterval(kAgeTickMs);
    connect(&m_ages, &QTimer::timeout, this, &NumberPicker::refill);
    m_ages.start();
    recheck();
}

NumberPicker::~NumberPicker() = default;

void NumberPicker::closeEvent(QCloseEvent *event)
{
    // Nothing of the check goes on once the window has closed.
    m_scan.cancel();
    QWidget::closeEvent(event);
}

void NumberPicker::recheck()
{
    m_scan.cancel();
    m_rows.clear();
    m_rowOf.clear();
    m_note.clear();
    QStringList numbers;
    QStringList countries;
    for (const NumberEntry &entry : m_numbers()) {
        if (m_rowOf.contains(entry.手机号))
            continue;
        m_rowOf.insert(entry.手机号, int(m_rows.size()));
        PickerRow row;
        row.entry = entry;
        m_rows.push_back(row);
        numbers << entry.手机号;
        if (!entry.国家.isEmpty() && !countries.contains(entry.国家))
            countries << entry.国家;
    }
    const QString chosen = m_country->currentText();
    m_country->clear();
    m_country->addItem(kAllCountries);
    m_country->addItems(countries);
    m_country->setCurrentIndex(std::max(0, m_country->findText(chosen)));
    m_scan.start(numbers);
    countryChosen();
}

void NumberPicker::countryChosen()
{
    // The chosen country's numbers are read first.
    if (m_country->currentIndex() > 0) {
        QStringList first;
        for (const PickerRow &row : m_rows)
            if (row.entry.国家 == m_country->currentText())
                first << row.entry.手机号;
        m_scan.putFirst(first);
    }
    refill();
}

void NumberPicker::numberRead(const QString &number, const QList<MessageEntry> &messages, const QDateTime &answeredUtc)
{
    const auto it = m_rowOf.constFind(number);
    if (it == m_rowOf.constEnd())
        return;
    PickerRow &row = m_rows[size_t(*it)];
    row.read(messages);
    // Each answer bounds the site's zone from below; the busiest page gives it.
    if (!messages.isEmpty()) {
        const std::optional<int> bound = siteOffsetBound(answeredUtc, siteWallClock(messages.first().时间));
        if (bound && (!m_offset || *bound > *m_offset))
            m_offset = bound;
    }
    refill();
}

void NumberPicker::numberFailed(const QString &number, const SiteOutcome &outcome)
{
    const auto it = m_rowOf.constFind(number);
    if (it == m_rowOf.constEnd())
        return;
    PickerRow &row = m_rows[size_t(*it)];
    row.state = PickerRow::State::Failed;
    row.failure = outcome.reason;
    refill();
}

void NumberPicker::refill()
{
    const QString selected = selectedNumber();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString wanted = m_wanted->text();
    const QString country = m_country->currentIndex() > 0 ? m_country->currentText() : QString();
    std::vector<std::pair<const PickerRow *, PickerView>> shown;
    m_checked = 0;
    m_alive = 0;
    for (const PickerRow &row : m_rows) {
        const PickerView view = viewOf(row, now, m_offset, wanted);
        m_checked += row.state != PickerRow::State::Checking;
        m_alive += view.lastDay.toInt() > 0;
        if (country.isEmpty() || row.entry.国家 == country)
            shown.emplace_back(&row, view);
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const auto &a, const auto &b) { return shownBefore(a.second, b.second); });

    m_table->setRowCount(int(shown.size()));
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    int selectRow = -1;
    for (int r = 0; r < int(shown.size()); ++r) {
        const PickerRow &row = *shown[size_t(r)].first;
        const PickerView &view = shown[size_t(r)].second;
        const QString texts[]
            = {row.entry.手机号, row.entry.国家, view.latest, view.lastDay, view.services.join(QStringLiteral(", "))};
        for (int column = 0; column < 5; ++column) {
            QTableWidgetItem *item = m_table->item(r, column);
            if (!item) {
                item = new QTableWidgetItem;
                item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
                m_table->setItem(r, column, item);
            }
            item->setText(texts[column]);
            item->setToolTip(view.why);
            item->setData(Qt::ForegroundRole, view.usedByWanted ? QVariant(grey) : QVariant());
        }
        if (row.entry.手机号 == selected)
            selectRow = r;
    }
    if (selectRow >= 0)
        m_table->selectRow(selectRow);
    else
        m_table->clearSelection();
    showStatus();
}

void NumberPicker::showStatus()
{
    QString line
        = QStringLiteral("已检查 %1/%2 · 24 小时内有短信 %3 个").arg(m_checked).arg(m_rows.size()).arg(m_alive);
    if (!m_note.isEmpty())
        line += QStringLiteral(" · ") + m_note;
    m_status->setText(line);
    m_status->setToolTip(line);
}

QString NumberPicker::numberAt(int row) const
{
    const QTableWidgetItem *item = m_table->item(row, NumberColumn);
    return item ? item->text() : QString();
}

QString NumberPicker::selectedNumber() const
{
    const QList<QTableWidgetItem *> selected = m_table->selectedItems();
    return selected.isEmpty() ? QString() : numberAt(selected.first()->row());
}

void NumberPicker::showMenu(const QPoint &pos)
{
    const int row = m_table->indexAt(pos).row();
    if (row < 0)
        return;
    m_table->selectRow(row);
    const QString number = numberAt(row);
    QMenu menu(this);
    QAction *read = menu.addAction(QStringLiteral("阅读短信"));
    QAction *copy = menu.addAction(QStringLiteral("复制手机号码"));
    QAction *keep = menu.addAction(QStringLiteral("收藏号码"));
    QAction *chosen = menu.exec(m_table->viewport()->mapToGlobal(pos));
    if (chosen == read)
        emit readRequested(number);
    else if (chosen == copy)
        QGuiApplication::clipboard()->setText(number);
    else if (chosen == keep)
        save(number);
}

void NumberPicker::save(const QString &number)
{
    const auto it = m_rowOf.constFind(number);
    if (it == m_rowOf.constEnd())
        return;
    const NumberEntry &entry = m_rows[size_t(*it)].entry;
    const StoreOutcome outcome = m_saved.save(entry.手机号, entry.状态, entry.国家);
    if (const std::optional<StoreNotice> notice = noticeFor(outcome, QStringLiteral("收藏号码失败!")))
        showNotice(this, notice->text, notice->details);
    else
        showNotice(this, QStringLiteral("收藏号码成功!"));
}
