#include "numberwindow.h"

#include "messagereader.h"
#include "numbertable.h"
#include "sponsordialog.h"
#include "thread_html.h"
#include "trace.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const QString kFetchCaption = QStringLiteral("获取手机号码");
const QString kNotice = QStringLiteral("提示");

} // namespace

void NumberWindow::prepareApplication()
{
    // No OpenGL anywhere: a plain raster surface per window spares each new
    // window (every message box) the GL visual lookup, tens of milliseconds
    // on some X servers.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
}

NumberWindow::NumberWindow(UrlQueue &qurl, const SiteConfig &config, QWidget *parent)
    : QWidget(parent)
    , qurl(qurl)
    , site(config)
{
    resize(1160, 700);
    setWindowTitle(QStringLiteral("Quorvane Talmerig by: vesko"));
    setWindowIcon(QIcon(QStringLiteral(":/ic.ico")));
    QRect frame = frameGeometry();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());

    // Creation order is the tab order: the fetch button gets the first focus.
    lable = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:red\">赞助</a>"), this);
    lable->setObjectName(QStringLiteral("lable"));
    lable->setFont(QFont(QStringLiteral("Roman times"), 12, QFont::Bold));
    connect(lable, &QLabel::linkActivated, this, &NumberWindow::wxbox_click);

    butadd = new QPushButton(kFetchCaption, this);
    butadd->setObjectName(QStringLiteral("butadd"));
    connect(butadd, &QPushButton::clicked, this, &NumberWindow::startThread);
    butup = new QPushButton(QStringLiteral("关于软件"), this);
    butup->setObjectName(QStringLiteral("butup"));
    connect(butup, &QPushButton::clicked, this, &NumberWindow::about);

    tableWidget = new NumberTable(0, 5, this);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("手机号码"),
                                            QStringLiteral("号码状态"), QStringLiteral("国家"),
                                            QStringLiteral("阅读短信")});
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tableWidget->verticalHeader()->hide();
    tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableWidget->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableWidget->setSelectionMode(QAbstractItemView::SingleSelection);
    tableWidget->setShowGrid(true);
    tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tableWidget, &QWidget::customContextMenuRequested, this, &NumberWindow::generateMenu);

    hbox = new QHBoxLayout;
    hbox->addWidget(butup, 2, Qt::AlignCenter);
    hbox->addWidget(butadd, 2, Qt::AlignCenter);
    hbox->addWidget(lable, 2, Qt::AlignCenter);
    vbox = new QVBoxLayout;
    vbox->addWidget(tableWidget);
    vbox->addLayout(hbox);
    setLayout(vbox);
}

NumberWindow::~NumberWindow()
{
    // Stop the worker while the window it reports to is still whole.
    delete my_thread;
}

int NumberWindow::selectedRow() const
{
    const QModelIndexList selected = tableWidget->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.last().row();
}

void NumberWindow::startThread()
{
    // The button is disabled while a worker runs; this keeps a second call
    // from sharing the queue with it all the same.
    if (workerRunning())
        return;
    site.queueListingPages(qurl, kButtonPages);
    butadd->setEnabled(false);
    showProgress(0);
    clearTable();

    delete my_thread;
    my_thread = new thread_html(qurl, site.config(), this);
    connect(my_thread, &thread_html::signal, this, &NumberWindow::addItem);
    connect(my_thread, &thread_html::bools, this, &NumberWindow::ButIsTrue);
    connect(my_thread, &thread_html::failed, this, &NumberWindow::collectionFailed);
    connect(my_thread, &thread_html::pageDone, this, &NumberWindow::showProgress);
    my_thread->start();
}

void NumberWindow::addItem(const NumberEntry &entry)
{
    trace(kTraceEntry, {entry.手机号, entry.状态, entry.国家});
    const int row = tableWidget->rowCount();
    tableWidget->insertRow(row);
    const QString texts[] = {QString::number(row + 1), entry.手机号, entry.状态, entry.国家};
    for (int column = 0; column < 4; ++column) {
        auto *item = new QTableWidgetItem(texts[column]);
        item->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        tableWidget->setItem(row, column, item);
    }
    auto *read = new QPushButton(QStringLiteral("阅读短信"));
    connect(read, &QPushButton::clicked, this, [this, read] { readRowOf(read); });
    tableWidget->setCellWidget(row, 4, read);
}

void NumberWindow::ButIsTrue(bool flag)
{
    if (!flag)
        return;
    // Queued, so the last page's rows and the end of the collection do not
    // stall the window in one piece; all of it still follows every row.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The worker has emitted its last signal and is returning.
            if (my_thread)
                my_thread->wait();
            restoreFetchButton();
            QMessageBox::information(this, kNotice, QStringLiteral("所有数据采集完毕!"));
        },
        Qt::QueuedConnection);
}

void NumberWindow::collectionFailed(const QString &url, const QString &reason)
{
    // The worker has emitted its last signal and is returning.
    my_thread->wait();
    showFetchFailure(url, reason);
    restoreFetchButton();
}

void NumberWindow::showFetchFailure(const QString &url, const QString &reason)
{
    trace(kTraceListingFailed, {url, reason});
    QMessageBox::information(this, kNotice, QStringLiteral("获取手机号码失败!"));
}

void NumberWindow::showProgress(int pages)
{
    butadd->setText(QStringLiteral("采集中 %1/%2").arg(pages).arg(kButtonPages));
}

void NumberWindow::generateMenu(const QPoint &pos)
{
    const int row = selectedRow();
    QMenu menu(this);
    QAction *fetch = menu.addAction(kFetchCaption);
    QAction *copy = menu.addAction(QStringLiteral("复制手机号码"));
    QAction *read = menu.addAction(QStringLiteral("阅读短信"));
    QAction *clear = menu.addAction(QStringLiteral("清空表格"));
    QAction *remove = menu.addAction(QStringLiteral("选择删除"));

    QAction *chosen = menu.exec(tableWidget->mapToGlobal(pos));
    const bool hasRow = tableWidget->rowCount() > 0 && row >= 0 && row < tableWidget->rowCount();
    if (chosen == fetch) {
        get_mobile(); // clears the table first
    } else if (chosen == copy && hasRow) {
        QGuiApplication::clipboard()->setText(tableWidget->item(row, 1)->text());
        QMessageBox::information(this, kNotice, QStringLiteral("复制手机号码成功!"));
    } else if (chosen == read && hasRow) {
        phone_read();
    } else if (chosen == clear) {
        clearTable();
    } else if (chosen == remove && hasRow) {
        tableWidget->removeRow(row);
    }
}

void NumberWindow::get_mobile()
{
    clearTable();
    for (int page = 0; page < kMenuPages; ++page) {
        const Extracted<NumberEntry> result = site.listingPage(page);
        if (!result.ok) {
            showFetchFailure(QString::fromUtf8(result.url), result.error);
            // A running collection keeps its greyed-out button and its caption.
            if (!workerRunning())
                restoreFetchButton();
            return;
        }
        for (const NumberEntry &entry : result.entries)
            addItem(entry);
    }
}

void NumberWindow::phone_read()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    const QString number = tableWidget->item(row, 1)->text();
    const Extracted<MessageEntry> result = site.messages(number);
    if (!result.ok) {
        trace(kTraceMessagesFailed, {QString::fromUtf8(result.url), result.error});
        QMessageBox::information(this, kNotice, QStringLiteral("获取短信失败!"));
        return;
    }
    MessageReader reader;
    reader.fill(number, result.entries);
    reader.exec();
}

void NumberWindow::about()
{
    QMessageBox::information(this, QStringLiteral("关于软件"),
                             QStringLiteral("本软件临时手机号码采集于网络！，一次可以采集30个号码，软件没有采用多线程，"
                                            "采集的时候不要拖动窗口,具体用途大家都明白! "
                                            "如果觉得软件不错，请赞助作者，谢谢！Talmerig by：vesko"));
}

void NumberWindow::wxbox_click()
{
    SponsorDialog dialog;
    dialog.exec();
}

void NumberWindow::clearTable()
{
    tableWidget->setRowCount(0);
}

void NumberWindow::readRowOf(QPushButton *button)
{
    // A row's own button reads that row, whatever was selected before.
    for (int row = 0; row < tableWidget->rowCount(); ++row) {
        if (tableWidget->cellWidget(row, 4) == button) {
            tableWidget->selectRow(row);
            phone_read();
            return;
        }
    }
}

void NumberWindow::restoreFetchButton()
{
    butadd->setText(kFetchCaption);
    butadd->setEnabled(true);
}

bool NumberWindow::workerRunning() const
{
    return my_thread && my_thread->isRunning();
}
