#include "numberwindow.h"

#include "fetchcontrol.h"
#include "messagereader.h"
#include "notice.h"
#include "numbercommands.h"
#include "numbertable.h"
#include "programactions.h"
#include "programcore.h"
#include "sponsordialog.h"
#include "trace.h"
#include "warmup.h"
#include "windowmenu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

NumberWindow::NumberWindow(ProgramCore &core, ProgramActions &actions, QWidget *parent)
    : QWidget(parent)
    , m_core(core)
    , m_actions(actions)
{
    setWindowTitle(QStringLiteral("Quorvane Talmerig by: vesko"));
    resize(kSize);
    placeOnScreen(this, kSize);
    makeControls();
    makeActions();
    connectCore();
}

void NumberWindow::connectCore()
{
    tableWidget->showNumbers(m_core.numbers());
    m_core.fetcher().setView({[this] { tableWidget->holdLayout(); }, [this] { return tableWidget->layOutAdded(); },
                              [this] { tableWidget->paintNow(); }});
    m_fetch = new FetchControl(this, butadd, m_core.fetcher(), m_dialogs, kButtonPages);
    connect(&m_core.fetcher(), &NumberFetcher::collectionEnded, this, &NumberWindow::collectionEnded);
    connect(&m_core, &ProgramCore::readerOpened, this, &NumberWindow::showReader);
    connect(&m_core, &ProgramCore::readFailed, this, [this](const QString &, const SiteOutcome &outcome) {
        if (m_closed)
            return;
        trace(kTraceMessagesFailed, {QString::fromUtf8(outcome.url), outcome.reason});
        m_dialogs.failure(this, QStringLiteral("获取短信失败!"), outcome);
    });
    connect(&m_core, &ProgramCore::busyChanged, this, &NumberWindow::updateBusyCursor);
    connect(&m_core.take(), &TakeFlow::kept, this, [this](const StoreOutcome &outcome) {
        m_dialogs.storeNotice(this, outcome, QStringLiteral("收藏号码失败!"));
    });
    connect(&m_core.record(), &MessageRecord::stateChanged, this, [this] {
        if (const auto notice = noticeFor(m_core.record().state()))
            m_dialogs.notice(this, notice->text, notice->details);
    });
}

void NumberWindow::makeControls()
{
    // Creation order is the tab order: the fetch button gets the first focus.
    lable = SponsorDialog::link(this);
    lable->setObjectName(QStringLiteral("lable"));
    connect(lable, &QLabel::linkActivated, this, &NumberWindow::wxbox_click);

    butadd = new QPushButton(QStringLiteral("获取手机号码"), this);
    butadd->setObjectName(QStringLiteral("butadd"));
    // The link before it takes the keyboard too, but the button has the first focus.
    butadd->setFocus();
    connect(butadd, &QPushButton::clicked, this, &NumberWindow::startThread);
    butup = new QPushButton(QStringLiteral("关于软件"), this);
    butup->setObjectName(QStringLiteral("butup"));
    connect(butup, &QPushButton::clicked, this, &NumberWindow::about);

    tableWidget = new NumberTable(0, 5, this);
    tableWidget->setSiteNames([this](const QString &id) { return m_core.siteName(id); });
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    connect(tableWidget, &NumberTable::readClicked, this, &NumberWindow::readRow);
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

void NumberWindow::makeActions()
{
    m_commands = new NumberCommands(this, m_core.saved(), [this] { return m_core.numbers().at(selectedRow()); });
    connect(m_commands, &NumberCommands::readRequested, this, [this](const QString &number) { readNumber(number); });
    m_commands->tellIn(m_dialogs, this);
    m_commands->addKeysTo(tableWidget);
    m_menu = new WindowMenu(this, tableWidget, m_commands, m_actions.savedList(), m_actions.sites(),
                            {[this] { get_mobile(); }, [this] { clearTable(); }, [this] { removeSelected(); },
                             [this] { emit pickerWanted(); }});
    // F5 collects, as the fetch button does while it is enabled.
    windowKey(this, QKeySequence::Refresh, [this] {
        if (butadd->isEnabled())
            startThread();
    });
}

// The core goes on: what its jobs hand over later finds no view.
NumberWindow::~NumberWindow()
{
    m_core.fetcher().setView({});
}

int NumberWindow::selectedRow() const
{
    const QModelIndexList selected = tableWidget->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.last().row();
}

void NumberWindow::showEvent(QShowEvent *event)
{
    // Only now are the window's frame and title bar known (before, they count
    // as nothing): placed again, so that all of it is on the screen. Once:
    // a restored or shown-again window stays where the user put it.
    if (!m_shownOnce) {
        m_shownOnce = true;
        if (frameGeometry() != geometry())
            placeOnScreen(this, kSize);
        emit firstShown();
    }
    QWidget::showEvent(event);
}

void NumberWindow::paintEvent(QPaintEvent *event)
{
    // Once the window is on the screen, in the loop's first idle turn: before
    // anyone can click, and after start-up.
    if (m_warmUpDue) {
        m_warmUpDue = false;
        warmUpWhenIdle(
            this, [this] { return !m_closed; },
            [this] { return !m_core.fetcher().isCollecting() && !m_core.isBusy() && m_dialogs.isEmpty(); },
            [this] { emit idleAfterShown(); });
    }
    QWidget::paintEvent(event);
}

void NumberWindow::closeEvent(QCloseEvent *event)
{
    QWidget::closeEvent(event);
    emit closed();
}

void NumberWindow::end()
{
    m_closed = true;
    m_dialogs.close();
    // An open reader would keep the program going.
    if (m_reader)
        m_reader->reject();
}

void NumberWindow::startThread()
{
    // The button is disabled while a worker runs; this keeps a second call
    // from sharing the queue with it all the same.
    if (m_core.fetcher().isCollecting() || m_closed)
        return;
    clearTable();
    my_thread = m_fetch->collect();
}

void NumberWindow::addItem(const NumberEntry &entry)
{
    m_core.numbers().append(entry);
}

void NumberWindow::ButIsTrue(bool flag)
{
    if (flag)
        m_fetch->finish();
}

void NumberWindow::collectionEnded(const SiteOutcome &outcome)
{
    my_thread = nullptr;
    // The worker's done flag came just before: the queue ran empty.
    if (outcome.ok())
        ButIsTrue(true);
    else
        m_fetch->fail(outcome);
}

void NumberWindow::generateMenu(const QPoint &pos)
{
    m_menu->exec(pos);
}

void NumberWindow::removeSelected()
{
    m_core.numbers().removeAt(selectedRow());
}

void NumberWindow::get_mobile()
{
    if (m_core.fetcher().isFetching() || m_closed)
        return;
    clearTable();
    m_core.fetcher().fetchPages(kMenuPages);
    updateBusyCursor();
}

void NumberWindow::phone_read()
{
    // The number as the row shows it now, whatever happens to the row meanwhile.
    if (selectedRow() >= 0)
        readNumber(m_core.numbers().at(selectedRow()).手机号);
}

void NumberWindow::readNumber(const QString &number, const QString &firstLine)
{
    if (m_closed)
        return;
    m_core.read(number, firstLine);
}

void NumberWindow::showReader(ReaderSession *session)
{
    if (m_closed) {
        session->close();
        return;
    }
    // Shown once the boxes before it have gone, unless it closed meanwhile.
    m_dialogs.show([this, session = QPointer<ReaderSession>(session)] {
        if (!session || !session->isOpen())
            return;
        MessageReader reader(*session);
        reader.offerRecord(m_actions.record(), m_core.record());
        m_reader = &reader;
        reader.exec();
    });
}

void NumberWindow::updateBusyCursor()
{
    if (m_core.isBusy())
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
    // One of each at a time: greyed out while the first is on its way.
    m_commands->read()->setEnabled(m_core.mayRead());
    m_menu->fetch()->setEnabled(!m_core.fetcher().isFetching());
}

void NumberWindow::saveSelected()
{
    m_commands->save()->trigger();
}

void NumberWindow::about()
{
    SponsorDialog::about(this);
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
    m_core.fetcher().endFetch();
    updateBusyCursor();
    m_core.numbers().clear();
}

void NumberWindow::readRow(int row)
{
    // While a page is on its way, another click changes nothing, the selection included.
    if (!m_core.mayRead())
        return;
    tableWidget->selectRow(row);
    phone_read();
}
