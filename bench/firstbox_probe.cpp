// In a fresh process, once the window has painted and the loop has been idle
// for a while: what the first message box costs, step by step (the style's
// icon, building the box, showing it up to its first paint), then a second
// box, then the first reader up to its first paint. One "name ms" line each.
#include "application.h"
#include "figures.h"
#include "messagereader.h"
#include "numberwindow.h"
#include "programcore.h"
#include "programstart.h"
#include "savednumbers.h"
#include "sitetime.h"
#include "stallwatch.h"
#include "urlqueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QStyle>
#include <QTemporaryDir>

namespace {

// Runs the loop until the widget has painted.
void untilPainted(QWidget *widget)
{
    struct Painted : QObject
    {
        bool seen = false;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                seen = true;
            return false;
        }
    } painted;
    widget->installEventFilter(&painted);
    while (!painted.seen)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    widget->removeEventFilter(&painted);
}

void print(const char *name, const QElapsedTimer &t)
{
    std::printf("%s %.3f\n", name, t.nsecsElapsed() / 1e6);
}

} // namespace

int main(int argc, char *argv[])
{
    ProgramStart start(argc, argv);
    UrlQueue qurl(1000);
    QTemporaryDir folder;
    SavedNumbers saved(folder.filePath(QStringLiteral("saved-numbers.json")));
    Application program(qurl, saved);
    NumberWindow &window = program.window();
    window.show();
    untilPainted(&window);
    runFor(intArg(start.app().arguments(), "--idle", 1000));

    const QString title = QStringLiteral("提示");
    const QString text = QStringLiteral("所有数据采集完毕!");
    QElapsedTimer t;
    t.start();
    window.style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32);
    print("first_icon_ms", t);
    t.restart();
    auto *box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, &window);
    box->ensurePolished();
    box->adjustSize();
    print("first_box_build_ms", t);
    t.restart();
    box->show();
    untilPainted(box);
    print("first_box_show_ms", t);
    delete box;
    runFor(200);

    t.restart();
    box = new QMessageBox(QMessageBox::Information, title, text, QMessageBox::Ok, &window);
    box->show();
    untilPainted(box);
    print("second_box_ms", t);
    delete box;
    runFor(200);

    QList<MessageEntry> messages;
    for (int i = 0; i < 20; ++i)
        messages << messageAt(QStringLiteral("【微信】验证码：%1，请勿泄露。").arg(100000 + i),
                              QStringLiteral("2026-12-15 10:%1:00").arg(i, 2, 10, QLatin1Char('0')));
    t.restart();
    ReaderSession page(QStringLiteral("+8613800000000"), messages);
    auto *reader = new MessageReader(page);
    reader->show();
    untilPainted(reader);
    print("first_reader_ms", t);
    delete reader;
    std::fflush(stdout);
    return 0;
}
