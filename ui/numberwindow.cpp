#include "numberwindow.h"

#include "messagereader.h"
#include "notice.h"
#include "numbercommands.h"
#include "numberpicker.h"
#include "numbertable.h"
#include "savednumbersdialog.h"
#include "sponsordialog.h"
#include "trace.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The page and what happened to it, for a failure box's details.
QString failureDetails(const SiteOutcome &outcome)
{
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(outcome.url), outcome.reason);
}

const QString kFetchCaption = QStringLiteral("获取手机号码");
// Between tries of the warm-up while the window is busy.
constexpr int kWarmUpRetryMs = 300;

} // namespace

QRect NumberWindow::fittedGeometry(const QRect &available, const QMargins &frame)
{
    // The size as designed, or the largest that fits, frame and all.
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    QRect client(QPoint(), kSize.boundedTo(room));
    QRect outer = client.marginsAdded(frame);
    outer.moveCenter(available.center());
    client.moveTopLeft(outer.topLeft() + QPoint(frame.left(), frame.top()));
    return client;
}

NumberWindow::NumberWindow(UrlQueue &qurl, SavedNumbers &saved, const SiteConfig &config, QWidget *parent)
    : QWidget(parent)
    , m_fetcher(
          qurl, config,
          [this](const NumberEntry &entry) {
              tableWidget->holdLayout();
              addItem(entry);
          },
          [this] { return tableWidget->layOutAdded(); }, [this] { tableWidget->paintNow(); })
    , m_saved(saved)
    , m_watch(m_fetcher.site(), m_fetcher.jobs(), m_saved)
{
    setWindowTitle(QStringLiteral("Quorvane Talmerig by: vesko"));
    resize(kSize);
    placeOnScreen();

    // Creation order is the tab order: the fetch button gets the first focus.
    lable = new QLabel(QStringLiteral("<a href=\"#\" style=\"color:red\">赞助</a>"), this);
    lable->setObjectName(QStringLiteral("lable"));
    lable->setAccessibleName(QStringLiteral("赞助"));
    // Its link is reached with Tab and followed with Enter too.
    lable->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lable->setFont(QFont(QStringLiteral("Roman times"), 12, QFont::Bold));
    connect(lable, &QLabel::linkActivated, this, &NumberWindow::wxbox_click);

    butadd = new QPushButton(kFetchCaption, this);
    butadd->setObjectName(QStringLiteral("butadd"));
    // The link before it takes the keyboard too, but the button has the first focus.
    butadd->setFocus();
    connect(butadd, &QPushButton::clicked, this, &NumberWindow::startThread);
    butup = new QPushButton(QStringLiteral("关于软件"), this);
    butup->setObjectName(QStringLiteral("butup"));
    connect(butup, &QPushButton::clicked, this, &NumberWindow::about);

    tableWidget = new NumberTable(0, 5, this);
    tableWidget->setCellWidgetMaker(4, [this](int row) {
        auto *read = new QPushButton(QStringLiteral("阅读短信"));
        // A screen reader says which number it reads.
        if (const QTableWidgetItem *number = tableWidget->item(row, 1))
            read->setAccessibleName(QStringLiteral("阅读短信 %1").arg(number->text()));
        // Focus on a cell's widget makes its row the current one: a click
        // while a read is on its way would move the selection after all.
        read->setFocusPolicy(Qt::NoFocus);
        connect(read, &QPushButton::clicked, this, [this, read] { readRowOf(read); });
        return read;
    });
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setAccessibleName(QStringLiteral("手机号码列表"));
    tableWidget->setHorizontalHeaderLabels({QStringLiteral("ID"), QStringLiteral("手机号码"),
                                            QStringLiteral("号码状态"), QStringLiteral("国家"),
                                            QStringLiteral("阅读短信")});
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    setUpNumberList(tableWidget);
    tableWidget->setShowGrid(true);
    connect(tableWidget, &QWidget::customContextMenuRequested, this, &NumberWindow::generateMenu);

    m_commands = new NumberCommands(this, m_saved, [this] {
        const int row = selectedRow();
        if (row < 0 || row >= tableWidget->rowCount())
            return NumberEntry{};
        return NumberEntry{tableWidget->item(row, 1)->text(), QString(), tableWidget->item(row, 2)->text(),
                           tableWidget->item(row, 3)->text()};
    });
    connect(m_commands, &NumberCommands::readRequested, this, &NumberWindow::readNumber);
    connect(m_commands, &NumberCommands::copied, this,
            [this] { QMessageBox::information(this, kNoticeTitle, QStringLiteral("复制手机号码成功!")); });
    connect(m_commands, &NumberCommands::saved, this, [this](const QString &, const StoreOutcome &outcome) {
        tellAboutStore(outcome, QStringLiteral("收藏号码失败!"));
        if (outcome.ok())
            noticeInTurn(QStringLiteral("收藏号码成功!"));
    });
    m_commands->addKeysTo(tableWidget);
    m_fetchAction = new QAction(kFetchCaption, this);
    connect(m_fetchAction, &QAction::triggered, this, &NumberWindow::get_mobile); // clears the table first
    m_clearAction = new QAction(QStringLiteral("清空表格"), this);
    connect(m_clearAction, &QAction::triggered, this, &NumberWindow::clearTable);
    m_removeAction = tableKey(tableWidget, QStringLiteral("选择删除"), QKeySequence::Delete);
    connect(m_removeAction, &QAction::triggered, this, &NumberWindow::removeSelected);
    m_savedAction = new QAction(QStringLiteral("我的号码…"), this);
    connect(m_savedAction, &QAction::triggered, this, &NumberWindow::showSaved);
    m_pickAction = new QAction(QStringLiteral("挑选号码…"), this);
    connect(m_pickAction, &QAction::triggered, this, &NumberWindow::showPicker);
    openMenuFromKeyboard(tableWidget,
                         [this](const QPoint &at) { generateMenu(tableWidget->viewport()->mapTo(tableWidget, at)); });
    // F5 collects, as the fetch button does while it is enabled.
    auto *collect = new QAction(this);
    collect->setShortcut(QKeySequence::Refresh);
    collect->setShortcutContext(Qt::WindowShortcut);
    addAction(collect);
    connect(collect, &QAction::triggered, this, [this] {
        if (butadd->isEnabled())
            startThread();
    });

    hbox = new QHBoxLayout;
    hbox->addWidget(butup, 2, Qt::AlignCenter);
    hbox->addWidget(butadd, 2, Qt::AlignCenter);
    hbox->addWidget(lable, 2, Qt::AlignCenter);
    vbox = new QVBoxLayout;
    vbox->addWidget(tableWidget);
    vbox->addLayout(hbox);
    setLayout(vbox);

    connect(&m_fetcher, &NumberFetcher::progress, this, &NumberWindow::showProgress);
    connect(&m_fetcher, &NumberFetcher::collectionEnded, this, &NumberWindow::collectionEnded);
    connect(&m_fetcher, &NumberFetcher::fetchEnded, this, &NumberWindow::directFetchEnded);
    connect(&m_fetcher, &NumberFetcher::messagesRead, this, &NumberWindow::messageReadEnded);

    connect(&m_watch, &SavedWatch::news, this, &NumberWindow::showNews);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(QApplication::windowIcon(), this);
        m_tray->setToolTip(windowTitle());
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, &NumberWindow::openAlerted);
        connect(m_tray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                openAlerted();
        });
        m_tray->show();
    } else {
        static bool said = false;
        if (!said)
            trace(kTraceNoTray, {QStringLiteral("新短信只在“我的号码”列表里标出，并闪烁任务栏")});
        said = true;
    }
}

// The members go before the widgets, which ~QWidget deletes as children:
// m_fetcher cancels every job and waits for them there, and what they had
// handed over but the window had not yet taken is dropped with them.
NumberWindow::~NumberWindow()
{
    // Windows of their own, without a parent.
    delete m_picker;
    delete m_savedDialog;
}

int NumberWindow::selectedRow() const
{
    const QModelIndexList selected = tableWidget->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.last().row();
}

void NumberWindow::placeOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QRect placed = fittedGeometry(screen->availableGeometry(), margins);
    resize(placed.size());
    move(placed.topLeft() - QPoint(margins.left(), margins.top()));
}

void NumberWindow::showEvent(QShowEvent *event)
{
    // Only now are the window's frame and title bar known (before, they count
    // as nothing): placed again, so that all of it is on the screen. Once:
    // a restored or shown-again window stays where the user put it.
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (frameGeometry() != geometry())
            placeOnScreen();
        // Once the window is up, and without waiting for another copy that
        // holds the file: a damaged one is told about then.
        QTimer::singleShot(0, this, [this] {
            m_saved.load(SavedNumbers::unlessGone(this, [this](const StoreOutcome &outcome) {
                tellAboutStore(outcome, QStringLiteral("读取收藏的号码失败!"));
            }));
            if (!m_closed)
                m_watch.start();
        });
    }
    QWidget::showEvent(event);
}

void NumberWindow::paintEvent(QPaintEvent *event)
{
    // Once the window is on the screen, in the loop's first idle turn: before
    // anyone can click, and after start-up.
    if (m_warmUpDue) {
        m_warmUpDue = false;
        QTimer::singleShot(0, this, &NumberWindow::warmUp);
    }
    QWidget::paintEvent(event);
}

void NumberWindow::warmUp()
{
    // Not while anything is under way or on the screen: it holds the loop
    // for tens of milliseconds itself.
    if (m_closed)
        return;
    if (m_fetcher.isCollecting() || isBusy() || !m_dialogs.isEmpty() || QApplication::activeModalWidget()
        || QApplication::activePopupWidget()) {
        QTimer::singleShot(kWarmUpRetryMs, this, &NumberWindow::warmUp);
        return;
    }
    // The first box of a process blocks the loop for tens of milliseconds
    // before it shows: the style's icon (looked up in the icon theme), the
    // fonts and layout of its texts. The first reader likewise. Built and
    // rendered here without being shown, and without a parent, so nothing
    // sees them.
    QMessageBox box(QMessageBox::Information, kNoticeTitle, QStringLiteral("所有数据采集完毕!"), QMessageBox::Ok);
    box.setDetailedText(QStringLiteral(" "));
    box.grab();
    MessageReader reader;
    reader.fill(QStringLiteral("+8613800000000"),
                {MessageEntry{QStringLiteral("验证码 000000"), QStringLiteral("00:00")}});
    reader.grab();
    // The picker's window, in a turn of its own: made, laid out and given its
    // native window, so that opening it costs its showing alone.
    QTimer::singleShot(0, this, [this] {
        if (m_closed || m_picker)
            return;
        NumberPicker *picker = ensurePicker();
        picker->ensurePolished();
        picker->layout()->activate();
        picker->winId();
    });
}

void NumberWindow::closeEvent(QCloseEvent *event)
{
    // The program ends with its window: nothing more is fetched or shown.
    m_closed = true;
    m_watch.stop();
    if (m_tray)
        m_tray->hide();
    m_fetcher.cancelAll();
    m_dialogs.close();
    // An open reader would keep the program going.
    if (m_reader)
        m_reader->reject();
    if (m_savedDialog)
        m_savedDialog->close();
    if (m_picker)
        m_picker->close();
    QWidget::closeEvent(event);
}

void NumberWindow::startThread()
{
    // The button is disabled while a worker runs; this keeps a second call
    // from sharing the queue with it all the same.
    if (m_fetcher.isCollecting() || m_closed)
        return;
    butadd->setEnabled(false);
    showProgress(0);
    clearTable();
    // Rows go in at the window's pace; what the worker says after them waits
    // for them.
    my_thread = m_fetcher.collect(kButtonPages);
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
    // Its button comes when the row is first in view.
    tableWidget->makeCellWidgetIfInView(row);
}

void NumberWindow::ButIsTrue(bool flag)
{
    if (!flag)
        return;
    restoreFetchButton();
    noticeInTurn(QStringLiteral("所有数据采集完毕!"));
}

void NumberWindow::collectionEnded(const SiteOutcome &outcome)
{
    my_thread = nullptr;
    // The worker's done flag came just before: the queue ran empty.
    if (outcome.ok())
        ButIsTrue(true);
    else
        showFetchFailure(outcome, [this] { restoreFetchButton(); });
}

void NumberWindow::noticeInTurn(const QString &text, const QString &details, std::function<void()> after)
{
    m_dialogs.show([this, text, details, after = std::move(after)] {
        showNotice(this, text, details);
        if (after && !m_closed)
            after();
    });
}

void NumberWindow::showFetchFailure(const SiteOutcome &outcome, std::function<void()> after)
{
    trace(kTraceListingFailed, {QString::fromUtf8(outcome.url), outcome.reason});
    noticeInTurn(QStringLiteral("获取手机号码失败!"), failureDetails(outcome), std::move(after));
}

void NumberWindow::showProgress(int pages)
{
    butadd->setText(QStringLiteral("采集中 %1/%2").arg(pages).arg(kButtonPages));
}

void NumberWindow::generateMenu(const QPoint &pos)
{
    QMenu menu(this);
    menu.addActions({m_fetchAction, m_commands->copy(), m_commands->read(), m_clearAction, m_removeAction});
    menu.addSeparator();
    menu.addActions({m_commands->save(), m_savedAction, m_pickAction});
    // Each entry acts through its action, as its key does.
    menu.exec(tableWidget->mapToGlobal(pos));
}

void NumberWindow::removeSelected()
{
    const int row = selectedRow();
    if (row >= 0 && row < tableWidget->rowCount())
        tableWidget->removeRow(row);
}

void NumberWindow::get_mobile()
{
    if (m_fetcher.isFetching() || m_closed)
        return;
    clearTable();
    m_fetcher.fetchPages(kMenuPages);
    updateBusyCursor();
}

void NumberWindow::directFetchEnded(const SiteOutcome &outcome)
{
    updateBusyCursor();
    if (outcome.ok())
        return;
    showFetchFailure(outcome, [this] {
        // A running collection keeps its greyed-out button and its caption.
        if (!m_fetcher.isCollecting())
            restoreFetchButton();
    });
}

void NumberWindow::phone_read()
{
    const int row = selectedRow();
    if (row < 0)
        return;
    // The number as the row shows it now, whatever happens to the row meanwhile.
    readNumber(tableWidget->item(row, 1)->text());
}

void NumberWindow::readNumber(const QString &number)
{
    if (m_fetcher.isReading() || m_closed)
        return;
    m_fetcher.read(number);
    updateBusyCursor();
}

void NumberWindow::messageReadEnded(const QString &number, const QList<MessageEntry> &messages,
                                    const SiteOutcome &outcome)
{
    updateBusyCursor();
    if (!outcome.ok()) {
        trace(kTraceMessagesFailed, {QString::fromUtf8(outcome.url), outcome.reason});
        if (m_taken && m_taken->entry.手机号 == number)
            m_taken.reset();
        noticeInTurn(QStringLiteral("获取短信失败!"), failureDetails(outcome));
        return;
    }
    m_dialogs.show([this, number, messages] {
        MessageReader reader;
        reader.fill(number, messages);
        reader.watch(m_fetcher.site(), m_fetcher.jobs());
        // While it is open, what it shows is seen, and its reads are the
        // saved-number watch's for its number.
        m_watch.lookingAt(number, true);
        m_watch.userSaw(number, messages);
        connect(&reader, &MessageReader::pageRead, this,
                [this, number](const QList<MessageEntry> &page) { m_watch.userSaw(number, page); });
        if (m_taken && m_taken->entry.手机号 == number) {
            const Taken taken = *m_taken;
            m_taken.reset();
            reader.waitForCode(taken.service, m_codeWaitMs);
            // Kept once its code has come, with the service as its note.
            connect(&reader, &MessageReader::codeCopied, this, [this, taken] {
                m_saved.saveUsedFor(taken.entry.手机号, taken.entry.状态, taken.entry.国家, taken.service,
                                    SavedNumbers::unlessGone(this, [this](const StoreOutcome &outcome) {
                                        tellAboutStore(outcome, QStringLiteral("收藏号码失败!"));
                                    }));
            });
            connect(&reader, &MessageReader::anotherNumberWanted, this, [this, &reader](const QString &service) {
                // The next best is taken first (its reader waits for this
                // one to close); without one, this reader stays.
                if (m_picker && !m_closed && m_picker->takeBest(service))
                    reader.reject();
                else
                    reader.noOtherNumber();
            });
        }
        m_reader = &reader;
        reader.exec();
        m_watch.lookingAt(number, false);
    });
}

void NumberWindow::takeNumber(const NumberEntry &entry, const QString &service)
{
    if (m_closed || m_fetcher.isReading())
        return;
    QGuiApplication::clipboard()->setText(entry.手机号);
    m_taken = Taken{entry, service};
    readNumber(entry.手机号);
}

void NumberWindow::updateBusyCursor()
{
    if (isBusy())
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // One of each at a time: greyed out while the first is on its way.
    m_commands->read()->setEnabled(!m_fetcher.isReading());
    m_fetchAction->setEnabled(!m_fetcher.isFetching());
    if (m_savedDialog)
        m_savedDialog->setReadEnabled(!m_fetcher.isReading());
}

void NumberWindow::saveSelected()
{
    m_commands->save()->trigger();
}

SavedNumbersDialog *NumberWindow::savedDialog() const
{
    return m_savedDialog;
}

void NumberWindow::showSaved()
{
    if (m_closed)
        return;
    if (!m_savedDialog) {
        // No parent, like the reader: it stays open beside the window, which
        // goes on working, and reads through the window.
        m_savedDialog = new SavedNumbersDialog(m_saved, &m_watch);
        m_savedDialog->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_savedDialog, &SavedNumbersDialog::readRequested, this, &NumberWindow::readNumber);
        m_savedDialog->setReadEnabled(!m_fetcher.isReading());
    }
    m_savedDialog->reload();
    m_savedDialog->show();
    m_savedDialog->raise();
    m_savedDialog->activateWindow();
}

NumberPicker *NumberWindow::picker() const
{
    return m_picker;
}

NumberPicker *NumberWindow::ensurePicker()
{
    if (!m_picker) {
        // No parent, like the saved numbers' list: the window goes on working.
        m_picker = new NumberPicker(m_fetcher.site(), m_fetcher.jobs(), m_saved, [this] {
            QList<NumberEntry> numbers;
            for (int row = 0; row < tableWidget->rowCount(); ++row) {
                const QTableWidgetItem *number = tableWidget->item(row, 1);
                if (!number)
                    continue;
                const QTableWidgetItem *status = tableWidget->item(row, 2);
                const QTableWidgetItem *country = tableWidget->item(row, 3);
                numbers << NumberEntry{number->text(), QString(), status ? status->text() : QString(),
                                       country ? country->text() : QString()};
            }
            return numbers;
        });
        connect(m_picker, &NumberPicker::readRequested, this, &NumberWindow::readNumber);
        connect(m_picker, &NumberPicker::numberTaken, this, &NumberWindow::takeNumber);
    }
    return m_picker;
}

void NumberWindow::showPicker()
{
    if (m_closed)
        return;
    ensurePicker()->open();
}

void NumberWindow::showNews(const QList<WatchNews> &round)
{
    if (m_closed || round.isEmpty())
        return;
    // One message for the round: the latest first.
    m_alerted.clear();
    QStringList lines;
    for (auto it = round.rbegin(); it != round.rend(); ++it) {
        m_alerted << it->number;
        lines << alertLine(*it);
    }
    const QString title = round.size() == 1 ? QStringLiteral("收藏的号码收到新短信")
                                            : QStringLiteral("%1 个收藏的号码收到新短信").arg(round.size());
    // A tray message holds a few lines.
    constexpr int kLines = 3;
    if (lines.size() > kLines)
        lines = lines.mid(0, kLines) << QStringLiteral("…");
    const QString text = lines.join(QLatin1Char('\n'));
    if (m_tray)
        m_tray->showMessage(title, text, QApplication::windowIcon());
    QApplication::alert(this);
    emit alerted(title, text);
}

void NumberWindow::openAlerted()
{
    if (m_closed)
        return;
    if (m_alerted.size() == 1) {
        readNumber(m_alerted.first());
    } else if (m_alerted.size() > 1) {
        m_dialogs.show([this] { showSaved(); });
    } else {
        if (isMinimized())
            showNormal();
        raise();
        activateWindow();
    }
}

void NumberWindow::tellAboutStore(const StoreOutcome &outcome, const QString &failedText)
{
    if (const std::optional<StoreNotice> notice = noticeFor(outcome, failedText))
        noticeInTurn(notice->text, notice->details);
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
    // A direct fetch would go on filling what was cleared. A collection goes
    // on: the rows it has sent, in the table or not yet, come below.
    m_fetcher.endFetch();
    updateBusyCursor();
    tableWidget->setRowCount(0);
}

void NumberWindow::readRowOf(QPushButton *button)
{
    // While a page is on its way, another read click changes nothing, the
    // selection included.
    if (m_fetcher.isReading())
        return;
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
