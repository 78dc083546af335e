// Starts like the program, against a given site, and ends the way a scenario
// says; prints how long the teardown took once the window is gone.
#include "application.h"
#include "messagereader.h"
#include "numberwindow.h"
#include "pageclient.h"
#include "programcore.h"
#include "programstart.h"
#include "savednumbers.h"
#include "siteconfig.h"
#include "urlqueue.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>

// Runs call once a modal window of type T is open.
template <typename T>
void whenModal(QObject *context, std::function<void()> call)
{
    auto *poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll, call = std::move(call)] {
        if (!qobject_cast<T *>(QApplication::activeModalWidget()))
            return;
        poll->stop();
        call();
    });
    poll->start(10);
}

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
        QTemporaryDir folder;
        SavedNumbers saved(folder.filePath(QStringLiteral("saved-numbers.json")));
        Application program(qurl, saved, config);
        NumberWindow &window = program.window();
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

        // Closes the window once the site's request log satisfies seen, after
        // an optional control request. The site is asked from a thread of its
        // own, so the window never waits on it.
        std::unique_ptr<QThread> requestWatch;
        auto closeWhenLogShows = [&](const QByteArray &control, std::function<bool(const QByteArray &)> seen) {
            requestWatch.reset(QThread::create([&, control, seen = std::move(seen)] {
                PageClient site(config);
                if (!control.isEmpty())
                    site.get(config.baseUrl + "/__control/" + control);
                while (!QThread::currentThread()->isInterruptionRequested()) {
                    const PageResult log = site.get(config.baseUrl + "/__control/log");
                    if (log.ok() && seen(log.body)) {
                        QMetaObject::invokeMethod(&app, closeWindow, Qt::QueuedConnection);
                        return;
                    }
                    QThread::msleep(50);
                }
            }));
            requestWatch->start();
        };
        auto readFirstRow = [&] {
            window.addItem(NumberEntry{QStringLiteral("+8613000000001"), QString(), QString(), QString()});
            table->selectRow(0);
            QTimer::singleShot(0, &window, &NumberWindow::phone_read);
        };

        // Optional: close once the site has seen this many requests, not at 700 ms.
        const int closeAtRequests = args.value(5).toInt();
        if (scenario == QLatin1String("close-during-request") && closeAtRequests > 0) {
            QTimer::singleShot(0, fetch, &QPushButton::click);
            closeWhenLogShows({}, [closeAtRequests](const QByteArray &log) {
                return !log.isEmpty() && log.count('\n') + 1 >= closeAtRequests;
            });
        } else if (scenario == QLatin1String("close-during-request")) {
            QTimer::singleShot(0, fetch, &QPushButton::click);
            QTimer::singleShot(700, &app, closeWindow);
        } else if (scenario == QLatin1String("close-during-direct-fetch")) {
            QTimer::singleShot(0, &window, &NumberWindow::get_mobile);
            QTimer::singleShot(700, &app, closeWindow);
        } else if (scenario == QLatin1String("close-during-reader")) {
            readFirstRow();
            QTimer::singleShot(700, &app, closeWindow);
        } else if (scenario == QLatin1String("close-during-reader-refresh")) {
            // Once the reader is open, its next read hangs; the window closes
            // while it does.
            readFirstRow();
            whenModal<MessageReader>(&app, [&] {
                closeWhenLogShows("fault?path=/message/%2B8613000000001.html&kind=hang",
                                  [](const QByteArray &log) { return log.count("/message/") >= 2; });
            });
        } else if (scenario == QLatin1String("quit-with-box-open")) {
            QTimer::singleShot(0, fetch, &QPushButton::click);
            whenModal<QMessageBox>(&app, [&] {
                std::printf("box open\n");
                quitApp();
            });
        } else if (scenario == QLatin1String("quit-while-reader-loading")) {
            readFirstRow();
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
