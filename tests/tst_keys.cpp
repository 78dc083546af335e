#include "cells.h"
#include "menudriver.h"
#include "messagereader.h"
#include "modalcatcher.h"
#include "numbercommands.h"
#include "numberpicker.h"
#include "pageclient.h"
#include "pickermodel.h"
#include "savednumbersdialog.h"
#include "siterequests.h"
#include "sitetest.h"
#include "storewait.h"
#include "traymenu.h"
#include "windowfixture.h"

#include <QAccessible>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QtTest>

// Every window from the keyboard, against what the mouse does there; the
// reader's code and whole message; names for screen readers; what the picker
// remembers.
class KeysTest : public SiteTest
{
    Q_OBJECT
public:
    // The six cards are relied on below: fill() refuses any other count, the picker's status is
    // awaited as 6/6, and deleting one row must leave 5.
    KeysTest()
        : SiteTest(QStringList{"--pages", "1", "--cards", "6"})
    {
    }

private slots:
    void keys_data();
    void keys();
    void readerCopiesTheCodeAndShowsTheWholeMessage();
    void everyControlHasAName();
    void settingsRememberedNeverWrittenOver();

private:
    // The window shown with the site's page in its table; false on a failure.
    [[nodiscard]] bool fill(WindowFixture &w);
    // Set by fill() and replaced by each call; entry i is row i of the main table.
    QList<NumberEntry> m_page;
};

bool KeysTest::fill(WindowFixture &w)
{
    // The page is read by a separate client and its entries added directly, so the window is
    // filled without a gathering run and its closing box.
    PageClient client(site->config());
    m_page = get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries;
    if (m_page.size() != 6)
        return false;
    site->clear();
    w->show();
    for (const NumberEntry &e : m_page)
        w->addItem(e);
    // Keys and focus need a window that is really on screen, so success is reported only once it
    // is exposed.
    return QTest::qWaitForWindowExposed(&w.window);
}

static QString nameOf(QObject *o)
{
    // An object without an accessible interface gives an empty name, which everyControlHasAName
    // reports as unnamed.
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(o);
    return face ? face->text(QAccessible::Name) : QString();
}

void KeysTest::keys_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("effect");
    QTest::newRow("main: Enter") << "main" << QKeySequence(Qt::Key_Return) << "reader";
    // Qt has separate key codes for the main Enter key and the keypad's, so each needs its own
    // row.
    QTest::newRow("main: keypad Enter") << "main" << QKeySequence(Qt::Key_Enter) << "reader";
    // Given as a standard key, the sequence is the one the platform uses for copying; the same
    // goes for Delete and Find.
    QTest::newRow("main: Ctrl+C") << "main" << QKeySequence(QKeySequence::Copy) << "copy with box";
    QTest::newRow("main: Delete") << "main" << QKeySequence(QKeySequence::Delete) << "row gone";
    QTest::newRow("main: F5") << "main" << QKeySequence(Qt::Key_F5) << "collect";
    QTest::newRow("main: menu key") << "main" << QKeySequence(Qt::Key_Menu) << "menu";
    QTest::newRow("main: Shift+F10") << "main" << QKeySequence(Qt::SHIFT + Qt::Key_F10) << "menu";
    QTest::newRow("main: Enter while a read is on its way") << "main" << QKeySequence(Qt::Key_Return) << "one read";
    QTest::newRow("picker: Enter") << "picker" << QKeySequence(Qt::Key_Return) << "reader";
    QTest::newRow("picker: Ctrl+C") << "picker" << QKeySequence(QKeySequence::Copy) << "copy";
    QTest::newRow("picker: Ctrl+F") << "picker" << QKeySequence(QKeySequence::Find) << "find";
    QTest::newRow("picker: Enter while a read is on its way") << "picker" << QKeySequence(Qt::Key_Return) << "one read";
    QTest::newRow("saved: Enter") << "saved" << QKeySequence(Qt::Key_Return) << "reader";
    QTest::newRow("saved: Ctrl+C") << "saved" << QKeySequence(QKeySequence::Copy) << "copy";
    QTest::newRow("saved: Delete") << "saved" << QKeySequence(QKeySequence::Delete) << "confirm delete";
    QTest::newRow("saved: F2") << "saved" << QKeySequence(Qt::Key_F2) << "edit note";
    QTest::newRow("saved: Enter while a read is on its way") << "saved" << QKeySequence(Qt::Key_Return) << "one read";
}

void KeysTest::keys()
{
    QFETCH(QString, window);
    QFETCH(QKeySequence, key);
    QFETCH(QString, effect);
    // A read held at the site must not run into the short test limits on a
    // slow (sanitized) run.
    SiteConfig config = site->config();
    config.limits.stall = config.limits.total = std::chrono::milliseconds(120000);
    WindowFixture w(config);
    QVERIFY(fill(w));
    // Row 2: the site's second number has no messages, and a reader would
    // show no row to tell its number by.
    const QString number = m_page[2].手机号;
    QAbstractItemView *table = w.tableWidget;
    NumberPicker *picker = nullptr;
    SavedNumbersDialog *list = nullptr;
    if (window == QLatin1String("main")) {
        w.tableWidget->selectRow(2);
    } else if (window == QLatin1String("picker")) {
        w.app.showPicker();
        picker = w.app.picker();
        QVERIFY(picker);
        QTRY_COMPARE(picker->rows()->rowCount(), 6);
        // Rows move while results come in: the keys go to a settled table.
        QTRY_VERIFY_WITH_TIMEOUT(picker->statusLine()->text().startsWith(QStringLiteral("已检查 6/6")), kSiteWaitMs);
        table = picker->table();
        table->setCurrentIndex(picker->rows()->index(0, 0));
        QVERIFY(!picker->numberAt(0).isEmpty());
    } else {
        QVERIFY(saveNow(w.saved, number, m_page[2].状态, m_page[2].国家).ok());
        w.app.showSaved();
        list = w.app.savedDialog();
        QVERIFY(list);
        QTRY_COMPARE(rowCount(list->table()), 1);
        table = list->table();
        list->table()->setCurrentIndex(Cell(list->table(), 0, 0).index());
    }
    // The number the keys act on.
    const QString target = picker ? picker->numberAt(0) : number;
    QWidget *top = table->window();
    QApplication::setActiveWindow(top);
    table->setFocus();
    QTRY_VERIFY(table->hasFocus());
    QGuiApplication::clipboard()->clear();

    // Requests before the keys: the picker's check.
    const int asked = site->requestedPaths().size();
    if (effect == QLatin1String("one read")) {
        // The first read is held at the site: Enter on another row, in any
        // window, asks for nothing, as the greyed menu entry does.
        const QByteArray first = messagePageUrl("", m_page[0].手机号);
        site->setFault(first, Fault::Gate);
        w.tableWidget->selectRow(0);
        w->phone_read();
        QTRY_COMPARE(site->requestedPaths().size(), asked + 1);
        w.tableWidget->selectRow(2);
        const NumberCommands *commands = picker ? picker->commands() : list ? list->commands() : w->commands();
        QVERIFY(!commands->read()->isEnabled());
    }
    QStringList readers;
    std::unique_ptr<MenuDriver> menu;
    if (effect == QLatin1String("menu"))
        menu = std::make_unique<MenuDriver>();
    bool confirmed = false;
    ModalCatcher catcher([&](QWidget *m) {
        if (auto *reader = qobject_cast<MessageReader *>(m))
            readers << (reader->table()->item(0, 0) ? reader->table()->item(0, 0)->text() : QStringLiteral("?"));
        auto *box = qobject_cast<QMessageBox *>(m);
        if (box && box->button(QMessageBox::Yes)) {
            confirmed = box->text() == QStringLiteral("确定从收藏中删除号码 %1 吗？").arg(number);
            box->button(QMessageBox::Yes)->click();
        }
    });
    QTest::keySequence(table, key);

    if (effect == QLatin1String("reader")) {
        QTRY_COMPARE_WITH_TIMEOUT(readers, QStringList{target}, kSiteWaitMs);
    } else if (effect == QLatin1String("one read")) {
        site->openGate(messagePageUrl("", m_page[0].手机号));
        QTRY_COMPARE_WITH_TIMEOUT(readers, QStringList{m_page[0].手机号}, kSiteWaitMs);
        QCOMPARE(site->requestedPaths().size(), asked + 1);
    } else if (effect == QLatin1String("copy") || effect == QLatin1String("copy with box")) {
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), target);
        if (effect == QLatin1String("copy with box"))
            QTRY_COMPARE(catcher.texts(), QStringList{QStringLiteral("复制手机号码成功!")});
    } else if (effect == QLatin1String("row gone")) {
        QCOMPARE(w.tableWidget->rowCount(), 5);
        QVERIFY(!w.column(1).contains(number));
    } else if (effect == QLatin1String("collect")) {
        QVERIFY(!w.butadd->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(w.butadd->isEnabled(), true, kSiteWaitMs);
    } else if (effect == QLatin1String("menu")) {
        QTRY_VERIFY(!menu->texts.isEmpty());
        QCOMPARE(menu->texts,
                 (QStringList{"获取手机号码", "复制手机号码", "阅读短信", "清空表格", "选择删除", "", "收藏号码",
                              "我的号码…", "挑选号码…", "网站…"}));
        // Beside the entries a key reaches.
        QCOMPARE(menu->keys[1], QKeySequence(QKeySequence::Copy));
        QCOMPARE(menu->keys[2], QKeySequence(Qt::Key_Return));
        QCOMPARE(menu->keys[4], QKeySequence(QKeySequence::Delete));
        // At the selected row.
        const QRect row = w.tableWidget->visualRect(w.tableWidget->model()->index(2, 0));
        const int y = menu->position.y() - w.tableWidget->viewport()->mapToGlobal(QPoint()).y();
        QVERIFY2(y >= row.top() && y <= row.bottom(), qPrintable(QString::number(y)));
    } else if (effect == QLatin1String("find")) {
        QTRY_VERIFY(picker->wantedField()->hasFocus());
    } else if (effect == QLatin1String("confirm delete")) {
        QTRY_VERIFY(confirmed);
        QTRY_COMPARE(rowCount(list->table()), 0);
        QVERIFY(w.saved.numbers().isEmpty());
    } else if (effect == QLatin1String("edit note")) {
        QTRY_VERIFY(qobject_cast<QLineEdit *>(QApplication::focusWidget()));
        QVERIFY(list->table()->isAncestorOf(QApplication::focusWidget()));
    } else {
        QFAIL("unknown effect");
    }
}

void KeysTest::readerCopiesTheCodeAndShowsTheWholeMessage()
{
    const QString longText = QStringLiteral("【抖音】您的账号正在登录新设备，如非本人操作请立即修改密码。")
        + QString(200, 'x') + QStringLiteral("（结尾）");
    ReaderSession session(QStringLiteral("+447700900123"),
                          {{QStringLiteral("您的订单已发货"), QStringLiteral("2026-12-15 19:59:00")},
                           {longText, QStringLiteral("2026-12-15 19:30:00")},
                           {QStringLiteral("验证码 482913，5 分钟内有效"), QStringLiteral("2026-12-15 19:00:00")}});
    MessageReader reader(session);
    reader.show();
    QVERIFY(QTest::qWaitForWindowExposed(&reader));
    // The newest message has no code: nothing to copy; the field shows it.
    QVERIFY(!reader.copyCodeButton()->isEnabled());
    QCOMPARE(reader.wholeMessage()->toPlainText(), QStringLiteral("您的订单已发货"));
    // The field follows the selection, and holds a long message whole.
    reader.table()->selectRow(1);
    QCOMPARE(reader.wholeMessage()->toPlainText(), longText);
    QVERIFY(reader.wholeMessage()->isReadOnly());
    // Ctrl+C: the selected message's code, or its text without one.
    QApplication::setActiveWindow(&reader);
    reader.table()->setFocus();
    QTRY_VERIFY(reader.table()->hasFocus());
    QTest::keySequence(reader.table(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), longText);
    reader.table()->selectRow(2);
    QTest::keySequence(reader.table(), QKeySequence::Copy);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("482913"));

    // A newer message with a code: the button copies it and says so below.
    session.read({{QStringLiteral("【Telegram】Telegram code 735102"), QStringLiteral("2026-12-15 20:01:00")},
                  {QStringLiteral("您的订单已发货"), QStringLiteral("2026-12-15 19:59:00")}});
    QVERIFY(reader.copyCodeButton()->isEnabled());
    QGuiApplication::clipboard()->clear();
    ModalCatcher catcher;
    QTest::mouseClick(reader.copyCodeButton(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("735102"));
    QVERIFY(reader.statusLine()->text().endsWith(QStringLiteral("已复制")));
    QVERIFY(catcher.seen.isEmpty()); // no box: one would have been shown within the click
    // Escape closes it.
    QTest::keyClick(reader.table(), Qt::Key_Escape);
    QTRY_VERIFY(!reader.isVisible());
}

void KeysTest::everyControlHasAName()
{
    WindowFixture w(site->config());
    QVERIFY(fill(w));
    w.app.showPicker();
    w.app.showSaved();
    QVERIFY(w.app.picker() && w.app.savedDialog());
    QTRY_COMPARE(w.app.picker()->rows()->rowCount(), 6);
    ReaderSession session(m_page[0].手机号, {{QStringLiteral("验证码 482913"), QStringLiteral("2026-12-15 19:00:00")}});
    MessageReader reader(session);
    reader.show();
    QStringList unnamed;
    QStringList silent; // greyed buttons that do not say why
    for (QWidget *top : {static_cast<QWidget *>(&w.window), static_cast<QWidget *>(w.app.picker()),
                         static_cast<QWidget *>(w.app.savedDialog()), static_cast<QWidget *>(&reader)}) {
        QList<QWidget *> controls;
        // Qt's own parts of a control (a table's corner, a field's clear
        // button, headers) are named by Qt.
        for (QAbstractButton *b : top->findChildren<QAbstractButton *>())
            if (b->isVisibleTo(top) && !QByteArray(b->metaObject()->className()).startsWith("QTableCorner")
                && !qobject_cast<QLineEdit *>(b->parentWidget()))
                controls << b;
        for (QAbstractItemView *v : top->findChildren<QAbstractItemView *>())
            if (v->isVisibleTo(top) && !qobject_cast<QHeaderView *>(v))
                controls << v;
        for (QWidget *field : top->findChildren<QLineEdit *>())
            if (field->isVisibleTo(top) && !qobject_cast<QComboBox *>(field->parentWidget()))
                controls << field;
        for (QWidget *box : top->findChildren<QComboBox *>())
            controls << box;
        for (QLabel *label : top->findChildren<QLabel *>())
            if (label->objectName().contains(QLatin1String("tatus")))
                controls << label;
        for (QWidget *c : controls)
            if (qobject_cast<QAbstractButton *>(c) && !c->isEnabled() && c->toolTip().isEmpty())
                silent << QStringLiteral("%1 in %2").arg(static_cast<QAbstractButton *>(c)->text(), top->windowTitle());
        for (QWidget *c : controls)
            if (nameOf(c).trimmed().isEmpty())
                unnamed << QStringLiteral("%1 in %2")
                               .arg(QString::fromLatin1(c->metaObject()->className()), top->windowTitle());
    }
    QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(", ")));
    // Nothing is selected in the saved list: its buttons are greyed, and say so.
    QVERIFY(!w.app.savedDialog()->findChild<QPushButton *>(QStringLiteral("savedRead"))->isEnabled());
    QVERIFY2(silent.isEmpty(), qPrintable(silent.join(", ")));
    // A row's button says which number it reads.
    QWidget *button = w.tableWidget->cellWidget(2, 4);
    QVERIFY(button);
    QCOMPARE(nameOf(button), QStringLiteral("阅读短信 %1").arg(m_page[2].手机号));
}

void KeysTest::settingsRememberedNeverWrittenOver()
{
    QTemporaryDir folder;
    const QString country = [&] {
        PageClient client(site->config());
        return get_listing(client, listingPageUrl(site->baseUrl(), 0)).entries.value(0).国家;
    }();
    QVERIFY(!country.isEmpty());
    const auto openPicker = [&](WindowFixture &w) -> NumberPicker * {
        if (!fill(w))
            return nullptr;
        w.app.showPicker();
        NumberPicker *picker = w.app.picker();
        if (picker && !QTest::qWaitFor([&] { return picker->rows()->rowCount() > 0; }))
            return nullptr;
        return picker;
    };
    QString settingsFile;
    {
        WindowFixture w(site->config());
        settingsFile = w.saved.settingsPath();
        NumberPicker *picker = openPicker(w);
        QVERIFY(picker);
        picker->wantedField()->setText(QStringLiteral("telegram"));
        const int index = picker->countryBox()->findText(country);
        QVERIFY(index > 0);
        picker->countryBox()->setCurrentIndex(index);
        emit picker->countryBox()->activated(index);
        // The next run: a new window, the same folder.
        QFile::remove(folder.filePath(QStringLiteral("settings.ini")));
        w->close();
        delete w.app.picker();
        QVERIFY(QFile::copy(settingsFile, folder.filePath(QStringLiteral("settings.ini"))));
    }
    QSettings written(folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
    QCOMPARE(written.value(QStringLiteral("picker/service")).toString(), QStringLiteral("telegram"));
    QCOMPARE(written.value(QStringLiteral("picker/country")).toString(), country);
    {
        WindowFixture w(site->config());
        QFile::remove(w.saved.settingsPath());
        QVERIFY(QFile::copy(folder.filePath(QStringLiteral("settings.ini")), w.saved.settingsPath()));
        NumberPicker *picker = openPicker(w);
        QVERIFY(picker);
        QCOMPARE(picker->wantedField()->text(), QStringLiteral("telegram"));
        QCOMPARE(picker->countryBox()->currentText(), country);
        for (int row = 0; row < picker->rows()->rowCount(); ++row)
            QCOMPARE(picker->rows()->index(row, PickerModel::CountryColumn).data().toString(), country);
    }
    {
        // A settings file that cannot be read: ignored, and the picker works.
        WindowFixture w(site->config());
        QVERIFY(QDir().mkpath(w.saved.settingsPath())); // a folder where the file would be
        NumberPicker *picker = openPicker(w);
        QVERIFY(picker);
        QCOMPARE(picker->wantedField()->text(), QString());
        QCOMPARE(picker->countryBox()->currentIndex(), 0);
        picker->wantedField()->setText(QStringLiteral("wechat"));
        QVERIFY(QFileInfo(w.saved.settingsPath()).isDir());
    }
    {
        // A damaged one likewise, and neither the picker nor the tray writes over it.
        WindowFixture w(site->config());
        QFile damaged(w.saved.settingsPath());
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        const QByteArray bytes("\xff\xfe[picker\x00\x01 service=\n=\n[[[", 22);
        damaged.write(bytes);
        damaged.close();
        NumberPicker *picker = openPicker(w);
        QVERIFY(picker);
        QCOMPARE(picker->countryBox()->currentIndex(), 0);
        picker->wantedField()->setText(QStringLiteral("wechat"));
        QAction *keep = w.app.trayMenu()->keepWatchingAction();
        QVERIFY(!keep->isChecked());
        keep->setChecked(true); // the choice holds for this run
        QVERIFY(keep->isChecked());
        w.app.trayMenu()->closesIntoTray();
        w->close();
        delete w.app.picker();
        QVERIFY(damaged.open(QIODevice::ReadOnly));
        QCOMPARE(damaged.readAll(), bytes);
    }
}

SITE_TEST_MAIN(KeysTest)
#include "tst_keys.moc"
