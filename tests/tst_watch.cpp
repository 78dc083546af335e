#include "cells.h"
#include "messagereader.h"
#include "modalcatcher.h"
#include "numberkey.h"
#include "numberwindow.h"
#include "othersite.h"
#include "pageclient.h"
#include "programcore.h"
#include "savednumbersdialog.h"
#include "savedwatch.h"
#include "siterequests.h"
#include "sitetest.h"
#include "storewait.h"
#include "traymenu.h"
#include "urlqueue.h"
#include "wakewatch.h"
#include "watchalerts.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableWidget>
#include <QtTest>

Q_DECLARE_METATYPE(QList<MessageEntry>)

// The saved numbers' watch: what counts as new, the alert through the
// window's seam for the tray, the list's columns, and the watch's faults.
class WatchTest : public SiteTest
{
    Q_OBJECT
public:
    WatchTest()
        : SiteTest(QStringList{"--pages", "1", "--cards", "6"})
    {
    }

private slots:
    void pushedMessageAlertsOnceUntilSeen();
    void messageWhileClosedAlertsAtNextStart();
    // Closing the window leaves the watch going in the tray, when asked and
    // where there is one; "退出" ends it all.
    void watchGoesOnInTheTray();
    void faults_data();
    void faults();
    void siteDownHoldsUpItsOwnNumbers();
    void otherSitesNumbersAlertAfterARestart_data();
    void otherSitesNumbersAlertAfterARestart();
    void twoCopiesWatchingLoseNothing();
    // In the tray for weeks: an outage, maintenance and a changed site hold
    // the watch up, the tray says so, and it goes on by itself.
    void watchOutlastsTrouble();
    void wakeReadsAtOnce();
    void clockSetBackSkipsNoRound();

private:
    // The site's numbers, and each one's page as it is now.
    [[nodiscard]] bool readSite();
    QList<NumberEntry> m_entries;
    QHash<QString, QList<MessageEntry>> m_pages;
};

namespace {

// Rounds a second apart, reads 50 ms apart, the first at once.
constexpr int kRoundMs = 1000;
constexpr int kGapMs = 50;

// The watch's back-off in tenths of a second rather than in minutes.
ScanPatience fastPatience()
{
    ScanPatience p = SavedWatch::patience();
    p.minPauseMs = 100;
    p.firstPauseMs = 200;
    p.maxPauseMs = 800;
    p.firstRetryMs = 100;
    p.maxRetryMs = 400;
    p.longRetryMs = kRoundMs;
    return p;
}

// A window on the store, as the program runs: shown, its watch fast.
struct Run
{
    Run(SavedNumbers &store, const SiteConfig &config)
        : on(config, &store, WindowFixture::Watch::On)
        , window(on.window)
        , program(on.app)
        , alerts(&program, &Application::alerted)
    {
        on.core.watch().setTimings(0, kRoundMs, kGapMs);
        on.core.watch().setPatience(fastPatience(), 0, SavedWatch::kHeldTellMs);
        window.show();
    }
    SavedWatch &watch() { return on.core.watch(); }
    // Waits for n more rounds to end.
    [[nodiscard]] bool rounds(int n)
    {
        const int until = watch().rounds() + n;
        return QTest::qWaitFor([&] { return watch().rounds() >= until; }, kSiteWaitMs);
    }
    SavedNumbersDialog *list()
    {
        program.showSaved();
        return program.savedDialog();
    }

    WindowFixture on;
    NumberWindow &window;
    Application &program;
    QSignalSpy alerts;
};

const QString kCodeMessage = QStringLiteral("【Telegram】Telegram code 482913. Do not give it to anyone.");

} // namespace

bool WatchTest::readSite()
{
    PageClient client(site->config());
    m_entries = get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries;
    for (const NumberEntry &e : m_entries)
        m_pages.insert(e.手机号, get_content(client, messagePageUrl(site->baseUrl(), e.手机号)).entries);
    site->clear();
    return m_entries.size() == 6;
}

void WatchTest::pushedMessageAlertsOnceUntilSeen()
{
    QVERIFY(readSite());
    // A number whose page has messages: they are what the user had.
    const NumberEntry entry = m_entries[0];
    const QString number = entry.手机号;
    QVERIFY(!m_pages[number].isEmpty());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved-numbers.json"));
    {
        SavedNumbers store(path);
        QVERIFY(saveNow(store, number, entry.状态, entry.国家).ok());
        Run run(store, site->config());
        // The first read takes the page as seen, and tells of nothing.
        QVERIFY(run.rounds(1));
        QTRY_VERIFY(store.find(number)->seen.isSet);
        QCOMPARE(store.find(number)->seen, markOf(m_pages[number]));
        QCOMPARE(run.alerts.count(), 0);

        site->addMessage(number, kCodeMessage);
        QTRY_COMPARE_WITH_TIMEOUT(run.alerts.count(), 1, kSiteWaitMs);
        QCOMPARE(run.alerts[0][0].toString(), QStringLiteral("收藏的号码收到新短信"));
        QCOMPARE(run.alerts[0][1].toString(), number + QStringLiteral(" · Telegram · 验证码 482913\n点击复制验证码"));
        QCOMPARE(run.program.alertedNumbers(), QStringList{number});
        // Once: the rounds after it say nothing more.
        QVERIFY(run.rounds(2));
        QCOMPARE(run.alerts.count(), 1);

        SavedNumbersDialog *list = run.list();
        QTableView *table = list->table();
        QTRY_COMPARE(rowCount(table), 1);
        QCOMPARE(Cell(table, 0, SavedNumbersDialog::NewColumn).text(), QStringLiteral("1"));
        QVERIFY(Cell(table, 0, SavedNumbersDialog::NewColumn).font().bold());
        QCOMPARE(Cell(table, 0, SavedNumbersDialog::CodeColumn).text(), QStringLiteral("482913"));
        QCOMPARE(Cell(table, 0, SavedNumbersDialog::LatestColumn).text(), QStringLiteral("刚刚"));
        QVERIFY(Cell(table, 0, SavedNumbersDialog::NumberColumn).toolTip().startsWith(QStringLiteral("Telegram ")));
        QVERIFY(list->watchLine()->text().contains(QStringLiteral("下次检查")));

        // The alert's click copies the code and opens the reader; what it shows is seen.
        QGuiApplication::clipboard()->clear();
        QString shownNew, readerLine;
        ModalCatcher catcher([&](QWidget *m) {
            if (auto *reader = qobject_cast<MessageReader *>(m)) {
                shownNew = Cell(table, 0, SavedNumbersDialog::NewColumn).text();
                readerLine = reader->statusLine()->text();
            }
        });
        run.program.openAlerted();
        QTRY_COMPARE_WITH_TIMEOUT(shownNew, QStringLiteral("0"), kSiteWaitMs);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("482913"));
        QCOMPARE(readerLine, QStringLiteral("验证码 482913 已复制"));
        PageClient client(site->config());
        const QList<MessageEntry> now = get_content(client, messagePageUrl(site->baseUrl(), number)).entries;
        QCOMPARE(now.value(0).内容, kCodeMessage);
        QTRY_COMPARE(store.find(number)->seen, markOf(now));
        QVERIFY(!Cell(table, 0, SavedNumbersDialog::NewColumn).font().bold());
    }
    // The next start: nothing new.
    SavedNumbers store(path);
    Run run(store, site->config());
    QVERIFY(run.rounds(2));
    QCOMPARE(run.alerts.count(), 0);
    QTRY_COMPARE(rowCount(run.list()->table()), 1);
    QCOMPARE(Cell(run.list()->table(), 0, SavedNumbersDialog::NewColumn).text(), QStringLiteral("0"));
}

void WatchTest::watchGoesOnInTheTray()
{
    QVERIFY(readSite());
    const NumberEntry entry = m_entries[0];
    const QString number = entry.手机号;
    QTemporaryDir folder;
    SavedNumbers store(folder.filePath(QStringLiteral("saved-numbers.json")));
    QVERIFY(saveNow(store, number, entry.状态, entry.国家).ok());
    Run run(store, site->config());
    QSignalSpy ended(&run.program, &Application::ended);
    TrayMenu *tray = run.program.trayMenu();
    QAction *keep = tray->keepWatchingAction();
    QVERIFY(!keep->isChecked()); // off unless chosen
    // The saved list shows the options too: a desktop without a tray has no tray menu.
    QCheckBox *keepBox = nullptr;
    for (QCheckBox *box : run.list()->findChildren<QCheckBox *>())
        if (box->text() == keep->text())
            keepBox = box;
    QVERIFY(keepBox);
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        // No tray to go on in: the option is greyed and says why; closing ends all.
        QVERIFY(!keep->isEnabled());
        QVERIFY(!keepBox->isEnabled());
        QVERIFY(keepBox->toolTip().contains(QStringLiteral("没有系统托盘")));
        keep->setChecked(true);
        run.window.close();
        QCOMPARE(ended.count(), 1);
        QVERIFY(run.on.core.isStopped());
        return;
    }
    keepBox->click();
    QVERIFY(keep->isChecked());
    QVERIFY(run.rounds(1));
    run.window.close();
    QCOMPARE(ended.count(), 0);
    QVERIFY(!run.window.isVisible());
    QVERIFY(!run.program.savedDialog() || !run.program.savedDialog()->isVisible());
    // The choice and the one-time message are remembered.
    const QSettings settings(store.settingsPath(), QSettings::IniFormat);
    QCOMPARE(settings.value(QStringLiteral("tray/keepWatching")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("tray/toldOnce")).toBool(), true);

    // The watch goes on: a message that comes is told of.
    site->addMessage(number, kCodeMessage);
    QTRY_COMPARE_WITH_TIMEOUT(run.alerts.count(), 1, kSiteWaitMs);
    QCOMPARE(run.program.alertedNumbers(), QStringList{number});

    // "显示主窗口" brings it back; "退出" ends the program from there too.
    const QList<QAction *> entries = tray->menu()->actions();
    auto named = [&](const QString &text) {
        const auto it = std::find_if(entries.begin(), entries.end(), [&](QAction *a) { return a->text() == text; });
        return it == entries.end() ? nullptr : *it;
    };
    QVERIFY(named(QStringLiteral("显示主窗口")) && named(QStringLiteral("退出")));
    named(QStringLiteral("显示主窗口"))->trigger();
    QVERIFY(run.window.isVisible());
    run.window.close();
    QVERIFY(!run.window.isVisible());
    QCOMPARE(ended.count(), 0);
    named(QStringLiteral("退出"))->trigger();
    QCOMPARE(ended.count(), 1);
    QVERIFY(run.on.core.isStopped());
}

void WatchTest::messageWhileClosedAlertsAtNextStart()
{
    QVERIFY(readSite());
    const NumberEntry entry = m_entries[1];
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved-numbers.json"));
    {
        SavedNumbers store(path);
        QVERIFY(saveNow(store, entry.手机号, entry.状态, entry.国家).ok());
        Run run(store, site->config());
        QVERIFY(run.rounds(1));
        QTRY_VERIFY(store.find(entry.手机号)->seen.isSet);
    }
    // While the program is closed.
    site->addMessage(entry.手机号, QStringLiteral("您的验证码是 731942，5 分钟内有效。"));
    {
        SavedNumbers store(path);
        Run run(store, site->config());
        QTRY_COMPARE_WITH_TIMEOUT(run.alerts.count(), 1, kSiteWaitMs);
        QCOMPARE(run.alerts[0][1].toString(), entry.手机号 + QStringLiteral(" · 验证码 731942\n点击复制验证码"));
        QVERIFY(run.rounds(2));
        QCOMPARE(run.alerts.count(), 1);
        QTRY_VERIFY(store.find(entry.手机号)->alerted.isSet);
    }
    // Told of once, across starts too; the list still shows it as new.
    SavedNumbers store(path);
    Run run(store, site->config());
    QVERIFY(run.rounds(2));
    QCOMPARE(run.alerts.count(), 0);
    QTableView *table = run.list()->table();
    QTRY_COMPARE(rowCount(table), 1);
    QTRY_COMPARE(Cell(table, 0, SavedNumbersDialog::NewColumn).text(), QStringLiteral("1"));
    QCOMPARE(Cell(table, 0, SavedNumbersDialog::CodeColumn).text(), QStringLiteral("731942"));
}

void WatchTest::faults_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<QByteArray>("arg");
    QTest::newRow("a failing page") << Fault::Reset << QByteArray();
    QTest::newRow("429 with Retry-After, three times") << Fault::Status << QByteArray("429/1");
    QTest::newRow("closing during a hanging read") << Fault::Hang << QByteArray();
}

void WatchTest::faults()
{
    QFETCH(Fault, fault);
    QFETCH(QByteArray, arg);
    QVERIFY(readSite());
    const NumberEntry entry = m_entries[2];
    const QByteArray page = messagePageUrl("", entry.手机号);
    site->setFault(page, fault, arg);
    const auto asked = [&] { return site->requestedPaths().count(page); };
    // A hanging read must end with the window, not at the client's limits.
    SiteConfig config = site->config();
    config.limits.stall = config.limits.total = std::chrono::milliseconds(120000);
    QTemporaryDir folder;
    SavedNumbers store(folder.filePath(QStringLiteral("saved-numbers.json")));
    QVERIFY(saveNow(store, entry.手机号, entry.状态, entry.国家).ok());
    auto run = std::make_unique<Run>(store, config);
    SavedNumbersDialog *list = run->list();

    if (fault == Fault::Hang) {
        QTRY_COMPARE_WITH_TIMEOUT(asked(), 1, kSiteWaitMs);
        QElapsedTimer closing;
        closing.start();
        run->window.close();
        QCOMPARE(run->watch().status(), SavedWatch::Status::Off);
        run.reset(); // waits for every job: the hanging request ends with the window
        // Far below the client's limit of the hanging request.
        QVERIFY2(closing.elapsed() < kSiteWaitMs, qPrintable(QString::number(closing.elapsed())));
        return;
    }
    QTableView *table = list->table();
    QTRY_COMPARE(rowCount(table), 1);
    if (fault == Fault::Reset) {
        QTRY_COMPARE_WITH_TIMEOUT(Cell(table, 0, SavedNumbersDialog::LatestColumn).text(), QStringLiteral("读取失败"),
                                  kSiteWaitMs);
        QVERIFY(!Cell(table, 0, SavedNumbersDialog::LatestColumn).toolTip().isEmpty());
        // Tried again at the next round, and never told of.
        QTRY_VERIFY_WITH_TIMEOUT(asked() >= 2, kSiteWaitMs);
        QCOMPARE(run->alerts.count(), 0);
        QVERIFY(!store.find(entry.手机号)->seen.isSet);
        return;
    }
    // Paused for the second the site asks, again and again, and never stopped.
    QTRY_COMPARE_WITH_TIMEOUT(run->watch().status(), SavedWatch::Status::Paused, kSiteWaitMs);
    QVERIFY2(list->watchLine()->text().contains(QStringLiteral("网站要求暂停（HTTP 429）")),
             qPrintable(list->watchLine()->text()));
    QTRY_VERIFY_WITH_TIMEOUT(asked() > NumberScan::kRefusalsToStop, kSiteWaitMs);
    QVERIFY(run->watch().status() != SavedWatch::Status::Off);
    QVERIFY(run->watch().cannotRead());
    QVERIFY(!store.find(entry.手机号)->seen.isSet);
    // The site lets it in again: read with no click.
    site->setFault(page, Fault::None);
    QTRY_VERIFY_WITH_TIMEOUT(store.find(entry.手机号)->seen.isSet, kSiteWaitMs);
    QTRY_VERIFY(!run->watch().cannotRead());
    QVERIFY(!list->watchLine()->text().contains(QStringLiteral("暂停")));
    QCOMPARE(run->alerts.count(), 0);
}

// The same number saved from the built-in site and from a site that cannot
// be reached: the first is read and seen as ever, and the watch's line
// names the site that holds it up.
void WatchTest::siteDownHoldsUpItsOwnNumbers()
{
    QVERIFY(readSite());
    const NumberEntry entry = m_entries[1];
    QTemporaryDir folder;
    QJsonObject profile = QJsonDocument::fromJson(builtInProfile()->json).object();
    profile.insert(QStringLiteral("name"), QStringLiteral("停机的网站"));
    profile.insert(QStringLiteral("address"), QStringLiteral("https://127.0.0.1:%1").arg(unusedPort()));
    QDir().mkpath(folder.filePath(QStringLiteral("sites")));
    QFile file(folder.filePath(QStringLiteral("sites/down.json")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(profile).toJson()) > 0);
    file.close();
    SavedNumbers store(folder.filePath(QStringLiteral("saved-numbers.json")));
    const QString other = numberKey(QStringLiteral("down"), entry.手机号);
    QVERIFY(saveNow(store, other, entry.状态, entry.国家).ok());
    QVERIFY(saveNow(store, entry.手机号, entry.状态, entry.国家).ok());
    Run run(store, site->config());
    QTRY_COMPARE_WITH_TIMEOUT(filesOf(run.on.core.profiles()), 1, kSiteWaitMs);
    run.on.core.profiles().setEnabled(QStringLiteral("down"), true);
    SavedNumbersDialog *list = run.list();

    QTRY_VERIFY_WITH_TIMEOUT(store.find(entry.手机号)->seen.isSet, kSiteWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(run.watch().cannotRead(), kSiteWaitMs);
    QVERIFY2(run.watch().holdUp().reason.startsWith(QStringLiteral("网站 停机的网站：")),
             qPrintable(run.watch().holdUp().reason));
    QVERIFY(!store.find(other)->seen.isSet);
    // Read again while the other site is down: still seen, still held up by it alone.
    QVERIFY(run.rounds(2));
    QVERIFY(run.watch().cannotRead());
    QVERIFY2(run.watch().stateLine().contains(QStringLiteral("无法连接网站 停机的网站")),
             qPrintable(run.watch().stateLine()));
    QTRY_VERIFY2(list->watchLine()->text().contains(QStringLiteral("无法连接网站 停机的网站")),
                 qPrintable(list->watchLine()->text()));
}

void WatchTest::otherSitesNumbersAlertAfterARestart_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("example");
    QTest::addColumn<QString>("message"); // as it comes to the site, %1 its code
    const QString named = QStringLiteral("【Telegram】Telegram code %1. Do not give it to anyone.");
    QTest::newRow("a table site") << "table"
                                  << "table-site.json" << named;
    QTest::newRow("a JSON site") << "api"
                                 << "api-site.json" << named;
    // The site shows the sender apart, and the text names no service.
    QTest::newRow("a public site's layout, by the carried profile")
        << "callouts"
        << "sms24me.json" << QStringLiteral("[Telegram]Your code is %1. Do not give it to anyone.");
}

// A number saved from another site: a code that comes to it there is told
// of once, named as that site writes it, and again after a restart.
void WatchTest::otherSitesNumbersAlertAfterARestart()
{
    QFETCH(QString, family);
    QFETCH(QString, example);
    QFETCH(QString, message);
    QVERIFY(readSite());
    SampleSite other({"--pages", "1", "--cards", "6", "--family", family});
    QVERIFY(other.isRunning());
    const NumberEntry entry = m_entries[3];
    const QString key = numberKey(family, entry.手机号);
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("sites")));
    QFile file(folder.filePath(QStringLiteral("sites/") + family + QStringLiteral(".json")));
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write(otherProfile(example, other)) > 0);
    file.close();
    const QString path = folder.filePath(QStringLiteral("saved-numbers.json"));
    {
        SavedNumbers store(path);
        QVERIFY(saveNow(store, key, entry.状态, entry.国家).ok());
    }
    for (int run = 0; run < 2; ++run) {
        SavedNumbers store(path);
        Run program(store, site->config());
        QTRY_COMPARE_WITH_TIMEOUT(filesOf(program.on.core.profiles()), 1, kSiteWaitMs);
        program.on.core.profiles().setEnabled(family, true); // kept: the second run has it already
        QTRY_VERIFY_WITH_TIMEOUT(store.find(key) && store.find(key)->seen.isSet, kSiteWaitMs);
        QVERIFY(program.rounds(1));
        QCOMPARE(program.alerts.count(), 0);
        const QString code = run == 0 ? QStringLiteral("482913") : QStringLiteral("135790");
        other.addMessage(entry.手机号, message.arg(code));
        QTRY_COMPARE_WITH_TIMEOUT(program.alerts.count(), 1, kSiteWaitMs);
        QCOMPARE(program.alerts[0][1].toString(),
                 entry.手机号 + QStringLiteral(" · Telegram · 验证码 ") + code + QStringLiteral("\n点击复制验证码"));
        QCOMPARE(program.program.alertedNumbers(), QStringList{key});
        // Read from its own site alone.
        for (const QByteArray &asked : site->requestedPaths())
            QVERIFY2(!asked.contains(QString(entry.手机号).remove(QLatin1Char('+')).toUtf8()), asked.constData());
    }
}

void WatchTest::twoCopiesWatchingLoseNothing()
{
    QVERIFY(readSite());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved-numbers.json"));
    SavedNumbers first(path);
    SavedNumbers second(path);
    Run a(first, site->config());
    Run b(second, site->config());
    const QString n1 = m_entries[3].手机号;
    const QString n2 = m_entries[4].手机号;
    const QString n3 = m_entries[5].手机号;
    // Changes in turn, without waiting, while both watches write their marks.
    first.save(n1, "在线", "中国");
    second.save(n2, "在线", "英国");
    QVERIFY(a.rounds(1) && b.rounds(1));
    second.setNote(n1, QStringLiteral("from the second"));
    first.setNote(n2, QStringLiteral("from the first"));
    first.save(n3, "在线", "美国");
    QVERIFY(a.rounds(2) && b.rounds(2));
    QTRY_VERIFY(first.pending() == 0 && second.pending() == 0);

    QList<SavedNumber> file;
    QVERIFY(SavedFile(path).read(file).ok());
    QHash<QString, SavedNumber> byNumber;
    for (const SavedNumber &n : file)
        byNumber.insert(n.number, n);
    QCOMPARE(byNumber.size(), 3);
    QCOMPARE(byNumber[n1].note, QStringLiteral("from the second"));
    QCOMPARE(byNumber[n2].note, QStringLiteral("from the first"));
    for (const QString &n : {n1, n2, n3})
        QCOMPARE(byNumber[n].seen, markOf(m_pages[n]));
}

void WatchTest::watchOutlastsTrouble()
{
    QVERIFY(readSite());
    const NumberEntry a = m_entries[3];
    const NumberEntry b = m_entries[4];
    const QList<QByteArray> pages{messagePageUrl("", a.手机号), messagePageUrl("", b.手机号)};
    const auto fault = [&](Fault kind, const QByteArray &arg = {}) {
        for (const QByteArray &page : pages)
            site->setFault(page, kind, arg);
    };
    QTemporaryDir folder;
    SavedNumbers store(folder.filePath(QStringLiteral("saved-numbers.json")));
    QVERIFY(saveNow(store, a.手机号, a.状态, a.国家).ok());
    QVERIFY(saveNow(store, b.手机号, b.状态, b.国家).ok());
    Run run(store, site->config());
    run.watch().setPatience(fastPatience(), 0, 1500);
    WatchAlerts *tray = run.program.alerts();
    QSignalSpy said(tray, &WatchAlerts::said);
    QVERIFY(run.rounds(1));
    QTRY_VERIFY(store.find(a.手机号)->seen.isSet && store.find(b.手机号)->seen.isSet);
    QVERIFY(tray->toolTip().contains(QStringLiteral("上次读取")));
    QVERIFY(!tray->showsHeldUp());

    // The network goes: the tray says so, and after a while tells it once.
    fault(Fault::Reset);
    QTRY_VERIFY_WITH_TIMEOUT(tray->toolTip().contains(QStringLiteral("无法连接网站")), kSiteWaitMs);
    QVERIFY(tray->showsHeldUp());
    QTRY_COMPARE_WITH_TIMEOUT(said.count(), 1, kSiteWaitMs);
    QVERIFY2(said[0][1].toString().contains(QStringLiteral("无法连接网站")), qPrintable(said[0][1].toString()));
    // A code comes meanwhile; the network comes back: it is told of with no click.
    site->addMessage(a.手机号, kCodeMessage);
    fault(Fault::None);
    QTRY_COMPARE_WITH_TIMEOUT(run.alerts.count(), 1, kSiteWaitMs);
    QCOMPARE(run.program.alertedNumbers(), QStringList{a.手机号});
    QTRY_VERIFY(!tray->showsHeldUp());
    QVERIFY(!tray->toolTip().contains(QStringLiteral("无法连接网站")));
    QCOMPARE(said.count(), 1);

    // Maintenance: paused as the site asks, then read again by itself.
    fault(Fault::Status, "503/1");
    QTRY_VERIFY_WITH_TIMEOUT(tray->toolTip().contains(QStringLiteral("网站要求暂停（HTTP 503）")), kSiteWaitMs);
    fault(Fault::None);
    QTRY_VERIFY_WITH_TIMEOUT(!tray->showsHeldUp(), kSiteWaitMs);

    // A changed message page is no quiet "nothing new".
    fault(Fault::Body, QByteArray("<html><body><div class=\"sms-list\"><p>482913</p></div></body></html>").toHex());
    QTRY_VERIFY_WITH_TIMEOUT(tray->toolTip().contains(QStringLiteral("网站页面已改变，无法读取短信")), kSiteWaitMs);
    QVERIFY(tray->showsHeldUp());
    SavedNumbersDialog *list = run.list();
    QVERIFY2(list->watchLine()->text().contains(QStringLiteral("网站页面已改变")),
             qPrintable(list->watchLine()->text()));
    QTableView *table = list->table();
    QTRY_COMPARE(rowCount(table), 2);
    QTRY_COMPARE_WITH_TIMEOUT(Cell(table, 0, SavedNumbersDialog::LatestColumn).text(), QStringLiteral("读取失败"),
                              kSiteWaitMs);
    QVERIFY(Cell(table, 0, SavedNumbersDialog::LatestColumn)
                .toolTip()
                .contains(QStringLiteral("页面布局不是本程序能读的")));
    QCOMPARE(run.alerts.count(), 1);
}

void WatchTest::wakeReadsAtOnce()
{
    QVERIFY(readSite());
    const NumberEntry entry = m_entries[5];
    QTemporaryDir folder;
    SavedNumbers store(folder.filePath(QStringLiteral("saved-numbers.json")));
    QVERIFY(saveNow(store, entry.手机号, entry.状态, entry.国家).ok());
    Run run(store, site->config());
    // Rounds an hour apart: only the wake can bring the next read.
    run.watch().setTimings(0, 3600 * 1000, kGapMs);
    QVERIFY(run.rounds(1));
    QCOMPARE(run.watch().status(), SavedWatch::Status::Waiting);
    const int reads = run.watch().reads();
    const int rounds = run.watch().rounds();
    emit run.on.core.wakes().woke();
    QTRY_VERIFY_WITH_TIMEOUT(run.watch().rounds() > rounds, kSiteWaitMs);
    QCOMPARE(run.watch().reads(), reads + 1);
    QCOMPARE(run.watch().status(), SavedWatch::Status::Waiting);
}

void WatchTest::clockSetBackSkipsNoRound()
{
    QVERIFY(readSite());
    const NumberEntry entry = m_entries[1];
    const QByteArray page = messagePageUrl("", entry.手机号);
    QTemporaryDir folder;
    SavedNumbers store(folder.filePath(QStringLiteral("saved-numbers.json")));
    QVERIFY(saveNow(store, entry.手机号, entry.状态, entry.国家).ok());
    Run run(store, site->config());
    qint64 offsetMs = 0;
    run.on.core.time().setForTests([&] { return QDateTime::currentDateTime().addMSecs(offsetMs); }, {});
    QVERIFY(run.rounds(1));
    // Set back three hours in the middle of a round, as a user fixing the
    // clock would; the clock check only when asked below.
    run.on.core.wakes().stop();
    QSignalSpy woke(&run.on.core.wakes(), &WakeWatch::woke);
    const QMetaObject::Connection setBack
        = connect(&run.watch(), &SavedWatch::pageRead, this, [&] { offsetMs = -3 * 3600 * 1000; });
    QVERIFY(run.rounds(1));
    disconnect(setBack);
    QCOMPARE(offsetMs, -3 * 3600 * 1000);
    // The rounds keep their interval.
    QVERIFY(run.rounds(2));
    // The clock check sees the jump once, and brings one round, no burst.
    site->clear();
    run.on.core.wakes().check();
    QCOMPARE(woke.count(), 1);
    QVERIFY(run.rounds(2));
    QVERIFY2(site->requestedPaths().count(page) <= 3, qPrintable(QString::number(site->requestedPaths().count(page))));
    QVERIFY(run.watch().stateLine().contains(QDateTime::currentDateTime().addMSecs(offsetMs).toString("HH:")));
}

SITE_TEST_MAIN(WatchTest)
#include "tst_watch.moc"
