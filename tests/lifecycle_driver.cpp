// Starts like the program, against a given site, and ends the way a scenario
// says; prints how long the teardown took once the window is gone.
#include "messagereader.h"
#include "numberwindow.h"
#include "pageclient.h"
#include "programstart.h"
#include "siteconfig.h"
#include "urlqueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>

int main(int argc, char *argv[])
{
    QElapsedTimer sinceClose;
    {
        ProgramStart start(argc, argv);
        QApplication &app = start.app();
        const QStringList args = app.arguments();
        if (args.size() < 5) {
            std::fprintf(stderr, "usage: lifecycle_driver BASE_URL CA_FILE SCENARIO STALL_MS [CLOSE_AT_REQUESTS]\n");
            return 2;
        }
        SiteConfig config = SiteConfig::builtIn();
        config.baseUrl = args[1].toUtf8();
        QFile ca(args[2]);
        if (!ca.open(QIODevice::ReadOnly))
            return 2;
        config.caPem = ca.readAll();
        config.limits.stall = config.limits.total = std::chrono::milliseconds(args[4].toInt());
        const QString scenario = args[3];

        UrlQueue qurl(1000);
        NumberWindow window(qurl, config);
        window.show();
        auto *fetch = window.findChild<QPushButton *>(QStringLiteral("butadd"));
        auto *table = window.findChild<QTableWidget *>(QStringLiteral("tableWidget"));

        auto closeWindow = [&] {
            // For a watcher outside, which times the process's exit from here.
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("closed_ns %lld\n", now.tv_sec * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
            sinceClose.start();
            window.close(); // the last window: the event loop ends
        };
        auto quitApp = [&] {
            sinceClose.start();
            QCoreApplication::quit(); // as when the session ends
        };

        // Optional: close once the site has seen this many requests, not at
        // 700 ms. The site is asked from a thread of its own, so the window
        // never waits on it.
        const int closeAtRequests = args.value(5).toInt();
        std::unique_ptr<QThread> requestWatch;
        if (scenario == QLatin1String("close-during-request") && closeAtRequests > 0) {
            QTimer::singleShot(0, fetch, &QPushButton::click);
            requestWatch.reset(QThread::create([&] {
                PageClient control(config);
                while (!QThread::currentThread()->isInterruptionRequested()) {
                    const PageResult log = control.get(config.baseUrl + "/__control/log");
                    const int seen = log.ok && !log.body.isEmpty() ? log.body.count('\n') + 1 : 0;
                    if (seen >= closeAtRequests) {
                        QMetaObject::invokeMethod(&app, closeWindow, Qt::QueuedConnection);
                        return;
                    }
                    QThread::msleep(50);
                }
            }));
            requestWatch->start();
        } else if (scenario == QLatin1String("close-during-request")) {
            QTimer::singleShot(0, fetch, &QPushButton::click);
            QTimer::singleShot(700, &app, closeWindow);
        } else if (scenario == QLatin1String("close-during-direct-fetch")) {
            QTimer::singleShot(0, &window, &NumberWindow::get_mobile);
            QTimer::singleShot(700, &app, closeWindow);
        } else if (scenario == QLatin1String("close-during-reader")) {
            window.addItem(NumberEntry{QStringLiteral("+8613000000001"), QString(), QString(), QString()});
            table->selectRow(0);
            QTimer::singleShot(0, &window, &NumberWindow::phone_read);
            QTimer::singleShot(700, &app, closeWindow);
        } else if (scenario == QLatin1String("close-during-reader-refresh")) {
            // Once the reader is open, its next read hangs; the window closes
            // while it does.
            window.addItem(NumberEntry{QStringLiteral("+8613000000001"), QString(), QString(), QString()});
            table->selectRow(0);
            QTimer::singleShot(0, &window, &NumberWindow::phone_read);
            auto *poll = new QTimer(&app);
            QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
                if (!qobject_cast<MessageReader *>(QApplication::activeModalWidget()))
                    return;
                poll->stop();
                requestWatch.reset(QThread::create([&] {
                    const QByteArray path = "/message/%2B8613000000001.html";
                    PageClient control(config);
                    control.get(config.baseUrl + "/__control/fault?path=" + path + "&kind=hang");
                    while (!QThread::currentThread()->isInterruptionRequested()) {
                        const PageResult log = control.get(config.baseUrl + "/__control/log");
                        if (log.ok && log.body.count("/message/") >= 2) {
                            QMetaObject::invokeMethod(&app, closeWindow, Qt::QueuedConnection);
                            return;
                        }
                        QThread::msleep(50);
                    }
                }));
                requestWatch->start();
            });
            poll->start(10);
        } else if (scenario == QLatin1String("quit-with-box-open")) {
            QTimer::singleShot(0, fetch, &QPushButton::click);
            auto *poll = new QTimer(&app);
            QObject::connect(poll, &QTimer::timeout, &app, [&, poll] {
                if (qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    poll->stop();
                    std::printf("box open\n");
                    quitApp();
                }
            });
            poll->start(10);
        } else if (scenario == QLatin1String("quit-while-reader-loading")) {
            window.addItem(NumberEntry{QStringLiteral("+8613000000001"), QString(), QString(), QString()});
            table->selectRow(0);
            QTimer::singleShot(0, &window, &NumberWindow::phone_read);
            QTimer::singleShot(700, &app, quitApp);
        } else {
            std::fprintf(stderr, "unknown scenario\n");
            return 2;
        }
        std::printf("exec returned %d\n", app.exec());
        if (requestWatch) {
            requestWatch->requestInterruption();
            requestWatch->wait();
        }
    }
    std::printf("teardown_ms %lld\n", sinceClose.isValid() ? sinceClose.elapsed() : -1LL);
    return 0;
}
