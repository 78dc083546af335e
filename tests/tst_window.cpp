#include "extract.h"
#include "modalcatcher.h"
#include "numberwindow.h"
#include "samplesite.h"
#include "urlqueue.h"
#include "windowparts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>

class NumberWindowTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void builtAsDescribed();
    void controlsAndTabOrder();
    void collectionFillsTableInPageOrder();
    void collectionWithNoEntriesStillCompletes();
    void failureKeepsRowsAndRestoresButton();
    void progressOnTheButton();
    void closingDuringHangingRequest();

private:
    std::unique_ptr<SampleSite> site;
};

void NumberWindowTest::initTestCase()
{
    site = std::make_unique<SampleSite>(QStringList{"--pages", "3", "--cards", "4"});
    QVERIFY(site->isRunning());
}

void NumberWindowTest::init()
{
    site->clear();
}

void NumberWindowTest::builtAsDescribed()
{
    UrlQueue queue;
    NumberWindow w(queue, site->config());
    WindowParts p(w);
    QCOMPARE(w.windowTitle(), QStringLiteral("Quorvane Talmerig by: vesko"));
    QCOMPARE(w.size(), QSize(1160, 700));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.frameGeometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());

    QTableWidget *t = p.tableWidget;
    QCOMPARE(t->columnCount(), 5);
    QCOMPARE(t->rowCount(), 0);
    const QStringList headers{"ID", "手机号码", "号码状态", "国家", "阅读短信"};
    for (int c = 0; c < 5; ++c) {
        QCOMPARE(t->horizontalHeaderItem(c)->text(), headers[c]);
        QCOMPARE(t->horizontalHeader()->sectionResizeMode(c), QHeaderView::Stretch);
    }
    QVERIFY(t->verticalHeader()->isHidden());
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(t->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(t->showGrid());
    QCOMPARE(t->contextMenuPolicy(), Qt::CustomContextMenu);

    auto *vbox = qobject_cast<QVBoxLayout *>(w.layout());
    QVERIFY(vbox);
    QCOMPARE(vbox->count(), 2);
    QCOMPARE(vbox->itemAt(0)->widget(), t);
    auto *hbox = qobject_cast<QHBoxLayout *>(vbox->itemAt(1)->layout());
    QVERIFY(hbox);
    const QList<QWidget *> row{p.butup, p.butadd, p.lable};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(hbox->itemAt(i)->widget(), row[i]);
        QCOMPARE(hbox->stretch(i), 2);
        QCOMPARE(hbox->itemAt(i)->alignment(), Qt::AlignCenter);
    }
}

void NumberWindowTest::controlsAndTabOrder()
{
    UrlQueue queue;
    NumberWindow w(queue, site->config());
    WindowParts p(w);
    QCOMPARE(p.butadd->text(), QStringLiteral("获取手机号码"));
    QCOMPARE(p.butup->text(), QStringLiteral("关于软件"));
    QCOMPARE(p.lable->text(), QStringLiteral("<a href=\"#\" style=\"color:red\">赞助</a>"));
    QCOMPARE(p.lable->font().family(), QStringLiteral("Roman times"));
    QCOMPARE(p.lable->font().pointSize(), 12);
    QVERIFY(p.lable->font().bold());

    QCOMPARE(p.lable->nextInFocusChain(), p.butadd);
    QCOMPARE(p.butadd->nextInFocusChain(), p.butup);
    QCOMPARE(p.butup->nextInFocusChain(), p.tableWidget);
    w.show();
    QApplication::setActiveWindow(&w);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QTRY_COMPARE(QApplication::focusWidget(), p.butadd);
}

void NumberWindowTest::collectionFillsTableInPageOrder()
{
    QStringList numbers, statuses, countries;
    PageClient reference(site->config());
    for (int page = 0; page < 3; ++page) {
        for (const NumberEntry &e : get_listing(reference, listingPageUrl(site->baseUrl(), page)).entries) {
            numbers << e.手机号;
            statuses << e.状态;
            countries << e.国家;
        }
    }
    QCOMPARE(numbers.size(), 12);
    site->clear();
    site->setFault("/dl/1.html", "latency", "300");

    UrlQueue queue;
    NumberWindow w(queue, site->config());
    WindowParts p(w);
    w.show();
    p.tableWidget->setRowCount(3);
    ModalCatcher boxes;
    QTest::mouseClick(p.butadd, Qt::LeftButton);
    QVERIFY(!p.butadd->isEnabled());
    QCOMPARE(p.tableWidget->rowCount(), 0);

    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 30000);
    QCOMPARE(boxes.seen[0].title, QStringLiteral("提示"));
    QCOMPARE(boxes.seen[0].text, QStringLiteral("所有数据采集完毕!"));
    QVERIFY(p.butadd->isEnabled());

    QStringList ids;
    for (int i = 1; i <= 12; ++i)
        ids << QString::number(i);
    QCOMPARE(p.column(0), ids);
    QCOMPARE(p.column(1), numbers);
    QCOMPARE(p.column(2), statuses);
    QCOMPARE(p.column(3), countries);
    for (int row = 0; row < 12; ++row) {
        for (int c = 0; c < 4; ++c)
            QCOMPARE(p.tableWidget->item(row, c)->textAlignment(), int(Qt::AlignHCenter | Qt::AlignVCenter));
        auto *button = qobject_cast<QPushButton *>(p.tableWidget->cellWidget(row, 4));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("阅读短信"));
    }
    // Every row's button sits in its own cell, including rows appended in bulk.
    QTRY_COMPARE(p.tableWidget->cellWidget(11, 4)->geometry(),
                 p.tableWidget->visualRect(p.tableWidget->model()->index(11, 4)));
    for (int row = 0; row < 12; ++row)
        QCOMPARE(p.tableWidget->cellWidget(row, 4)->geometry(),
                 p.tableWidget->visualRect(p.tableWidget->model()->index(row, 4)));
    // All twenty pages were asked for, in order; 3 to 19 are the site's 404 page.
    QList<QByteArray> expected;
    for (int page = 0; page < 20; ++page)
        expected << "/dl/" + QByteArray::number(page) + ".html";
    QCOMPARE(site->requestedPaths(), expected);
}

void NumberWindowTest::collectionWithNoEntriesStillCompletes()
{
    SampleSite empty({"--pages", "0"});
    QVERIFY(empty.isRunning());
    UrlQueue queue;
    NumberWindow w(queue, empty.config());
    WindowParts p(w);
    ModalCatcher boxes;
    p.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{"所有数据采集完毕!"}, 30000);
    QCOMPARE(p.tableWidget->rowCount(), 0);
    QVERIFY(p.butadd->isEnabled());
}

void NumberWindowTest::failureKeepsRowsAndRestoresButton()
{
    site->setFault("/dl/1.html", "reset");
    UrlQueue queue;
    NumberWindow w(queue, site->config());
    WindowParts p(w);
    ModalCatcher boxes;
    p.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 1, 30000);
    QCOMPARE(boxes.seen[0].title, QStringLiteral("提示"));
    QCOMPARE(boxes.seen[0].text, QStringLiteral("获取手机号码失败!"));
    QTRY_VERIFY(p.butadd->isEnabled());
    QCOMPARE(p.butadd->text(), QStringLiteral("获取手机号码"));
    QCOMPARE(p.column(0), (QStringList{"1", "2", "3", "4"}));
    QCOMPARE(queue.size(), 0);

    // No completion box follows, and the next collection starts clean.
    QTest::qWait(200);
    QCOMPARE(boxes.seen.size(), 1);
    site->setFault("/dl/1.html", "none");
    p.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, 30000);
    QCOMPARE(boxes.seen[1].text, QStringLiteral("所有数据采集完毕!"));
    QCOMPARE(p.tableWidget->rowCount(), 12);
}

void NumberWindowTest::progressOnTheButton()
{
    site->setFault("/dl/2.html", "gate");
    UrlQueue queue;
    NumberWindow w(queue, site->config());
    WindowParts p(w);
    ModalCatcher boxes;
    p.butadd->click();
    QCOMPARE(p.butadd->text(), QStringLiteral("采集中 0/20"));
    QTRY_COMPARE_WITH_TIMEOUT(p.butadd->text(), QStringLiteral("采集中 2/20"), kSiteWaitMs);
    QVERIFY(!p.butadd->isEnabled());
    QCOMPARE(p.column(0).size(), 8); // pages 0 and 1 are in
    site->openGate("/dl/2.html");
    QTRY_COMPARE_WITH_TIMEOUT(boxes.texts(), QStringList{"所有数据采集完毕!"}, 30000);
    QCOMPARE(p.butadd->text(), QStringLiteral("获取手机号码"));
    QVERIFY(p.butadd->isEnabled());

    // A failure puts the caption back as well.
    site->setFault("/dl/2.html", "reset");
    p.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(boxes.seen.size(), 2, 30000);
    QCOMPARE(boxes.seen[1].text, QStringLiteral("获取手机号码失败!"));
    QTRY_COMPARE(p.butadd->text(), QStringLiteral("获取手机号码"));
    QVERIFY(p.butadd->isEnabled());
}

void NumberWindowTest::closingDuringHangingRequest()
{
    site->setFault("/dl/0.html", "hang");
    SiteConfig config = site->config();
    config.limits.stall = config.limits.total = std::chrono::milliseconds(120000);
    UrlQueue queue;
    auto *w = new NumberWindow(queue, config);
    WindowParts p(*w);
    w->show();
    p.butadd->click();
    QTRY_COMPARE_WITH_TIMEOUT(site->requestedPaths().size(), 1, kSiteWaitMs);
    QElapsedTimer timer;
    timer.start();
    w->close();
    delete w; // must stop and wait for the worker, not abort
    // The request's own limits are two minutes away: only the interruption ends it sooner.
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
}

QTEST_MAIN(NumberWindowTest)
#include "tst_window.moc"
