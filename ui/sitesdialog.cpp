#include "sitesdialog.h"

#include "programcore.h"
#include "sitecheck.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace {

enum Column { NameColumn, AddressColumn, EnabledColumn, StateColumn, ProfileColumn, Columns };

QString profileText(const SiteProfiles::Entry &entry)
{
    const QString seen = entry.profile && !entry.profile->seen.isEmpty()
        ? QStringLiteral("，网页见于 %1").arg(entry.profile->seen)
        : QString();
    if (entry.carried)
        return QStringLiteral("程序自带%1").arg(seen);
    const QString file = QFileInfo(entry.path).fileName();
    return entry.replacesCarried ? QStringLiteral("%1（代替程序自带的）%2").arg(file, seen) : file + seen;
}

QString stateText(const NumberFetcher::SiteState &state, bool enabled)
{
    if (!enabled)
        return QStringLiteral("未启用");
    if (!state.failure.ok())
        return QStringLiteral("读取失败：%1").arg(state.failure.reason);
    if (!state.readAt.isValid())
        return QStringLiteral("还没有读过");
    return QStringLiteral("%1 读到 %2 个号码")
        .arg(state.readAt.toLocalTime().toString(QStringLiteral("MM-dd HH:mm")))
        .arg(state.numbers);
}

} // namespace

SitesDialog::SitesDialog(ProgramCore &core, QWidget *parent)
    : QDialog(parent)
    , m_core(core)
    , m_read(new QLabel(this))
    , m_table(new QTableWidget(0, Columns, this))
    , m_check(new QPushButton(QStringLiteral("检查"), this))
    , m_enable(new QPushButton(QStringLiteral("启用"), this))
    , m_folder(new QPushButton(QStringLiteral("打开配置文件夹"), this))
    , m_report(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("网站"));
    m_table->setHorizontalHeaderLabels({QStringLiteral("网站"), QStringLiteral("地址"), QStringLiteral("启用"),
                                        QStringLiteral("状态"), QStringLiteral("配置")});
    m_read->setWordWrap(true);
    m_read->setTextFormat(Qt::PlainText);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setAccessibleName(QStringLiteral("网站列表"));
    m_report->setReadOnly(true);
    m_report->setPlaceholderText(QStringLiteral("选中一个网站，按“检查”：它的配置读它的网页，每个表达式找到了什么"));
    m_check->setToolTip(QStringLiteral("用选中网站的配置读它的第一页和一个号码的短信页"));
    m_folder->setToolTip(QDir::toNativeSeparators(m_core.profileFolder().folder()));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_enable);
    buttons->addWidget(m_check);
    buttons->addStretch();
    buttons->addWidget(m_folder);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_read);
    layout->addWidget(m_table, 2);
    layout->addLayout(buttons);
    layout->addWidget(m_report, 1);
    resize(820, 440);

    connect(m_table, &QTableWidget::itemSelectionChanged, this, &SitesDialog::updateButtons);
    connect(m_enable, &QPushButton::clicked, this, &SitesDialog::toggle);
    connect(m_check, &QPushButton::clicked, this, &SitesDialog::check);
    connect(m_folder, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(m_core.profileFolder().folder())); });
    connect(&m_core.profiles(), &SiteProfiles::sitesChanged, this, &SitesDialog::fill);
    connect(&m_core.fetcher(), &NumberFetcher::siteStateChanged, this, &SitesDialog::fill);
    fill();
    if (m_table->rowCount() > 0)
        m_table->selectRow(0);
}

SitesDialog::~SitesDialog()
{
    if (m_checking)
        m_checking->cancel();
}

QString SitesDialog::readLine() const
{
    return m_read->text();
}

QString SitesDialog::report() const
{
    return m_report->toPlainText();
}

void SitesDialog::fill()
{
    const int selected = m_table->currentRow();
    const SiteProfiles &profiles = m_core.profiles();
    m_rows.clear();
    QList<QStringList> texts;
    QStringList readSites;
    const SiteConfig &builtIn = m_core.site().config();
    const bool builtInOn = profiles.isEnabled(QString());
    if (profiles.builtInOffered()) {
        m_rows << Row{QString(), profiles.inUse(), true};
        texts << QStringList{builtIn.profile->name + QStringLiteral("（内置）"), QString::fromUtf8(builtIn.baseUrl),
                             builtInOn ? QStringLiteral("是") : QStringLiteral("否"),
                             stateText(m_core.fetcher().siteState(QString()), builtInOn),
                             profiles.inUse().isEmpty() ? QStringLiteral("内置")
                                                        : QFileInfo(profiles.inUse()).fileName()};
        if (builtInOn)
            readSites << builtIn.profile->name;
    }
    for (const SiteProfiles::Entry &entry : profiles.entries()) {
        if (entry.standsIn && entry.profile)
            continue;
        const QString file = QFileInfo(entry.path).fileName();
        if (!entry.profile) {
            m_rows << Row{entry.id, entry.path, false};
            const QString where = entry.refusal.pointer.isEmpty() ? QStringLiteral("整个文件") : entry.refusal.pointer;
            texts << QStringList{file, QString(), QStringLiteral("否"),
                                 QStringLiteral("配置文件未采用：%1：%2").arg(where, entry.refusal.reason), file};
            continue;
        }
        const bool on = profiles.isEnabled(entry.id);
        m_rows << Row{entry.id, entry.path, true};
        const NumberSite *read = m_core.fetcher().sites().find(entry.id);
        const QByteArray address = read ? read->config().baseUrl : entry.profile->address;
        texts << QStringList{entry.profile->name, QString::fromUtf8(address),
                             on ? QStringLiteral("是") : QStringLiteral("否"),
                             stateText(m_core.fetcher().siteState(entry.id), on), profileText(entry)};
        if (on)
            readSites << entry.profile->name;
    }
    m_read->setText(readSites.isEmpty() ? QStringLiteral("没有读取任何网站：启用一个网站，才能获取号码。")
                                        : QStringLiteral("读取的网站：%1").arg(readSites.join(QStringLiteral("、"))));
    m_table->setRowCount(texts.size());
    for (int row = 0; row < texts.size(); ++row) {
        for (int column = 0; column < Columns; ++column) {
            auto *item = new QTableWidgetItem(texts[row][column]);
            item->setToolTip(column == StateColumn || m_rows[row].path.isEmpty()
                                 ? texts[row][column]
                                 : QDir::toNativeSeparators(m_rows[row].path));
            m_table->setItem(row, column, item);
        }
    }
    m_table->resizeColumnsToContents();
    if (selected >= 0 && selected < m_table->rowCount())
        m_table->selectRow(selected);
    updateButtons();
}

void SitesDialog::updateButtons()
{
    const int row = m_table->currentRow();
    const bool has = row >= 0 && row < m_rows.size();
    const bool on = has && m_core.profiles().isEnabled(m_rows[row].id);
    m_enable->setEnabled(has && m_rows[row].usable);
    m_enable->setText(on ? QStringLiteral("停用") : QStringLiteral("启用"));
    m_check->setEnabled(has && !m_checking);
}

void SitesDialog::toggle()
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_rows.size() || !m_rows[row].usable)
        return;
    const QString id = m_rows[row].id;
    m_core.profiles().setEnabled(id, !m_core.profiles().isEnabled(id));
}

void SitesDialog::check()
{
    const int row = m_table->currentRow();
    if (row < 0 || row >= m_rows.size() || m_checking)
        return;
    const Row site = m_rows[row];
    QByteArray json = m_core.site().config().profile->json;
    QString path = site.path.isEmpty() ? QStringLiteral("内置配置") : site.path;
    for (const SiteProfiles::Entry &entry : m_core.profiles().entries())
        if (entry.path == site.path)
            json = entry.bytes;
    m_report->setPlainText(QStringLiteral("正在检查 %1 …").arg(QDir::toNativeSeparators(path)));
    auto job = std::make_unique<ProfileCheck>(json, QDir::toNativeSeparators(path), SiteConfig(m_core.site().config()));
    m_checking = m_core.jobs().start(std::move(job));
    connect(m_checking, &SiteJob::ended, this, [this, checking = m_checking.data()] {
        m_report->setPlainText(checking->check().report);
        m_checking = nullptr;
        updateButtons();
    });
    updateButtons();
}
