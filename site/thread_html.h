#pragma once

#include "entries.h"
#include "siteconfig.h"
#include "urlqueue.h"

#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

class PageClient;

// Takes listing addresses from the queue one by one and hands each entry over
// as it is found. One worker serves one collection. The thread that owns the
// worker object must run its event loop: a page's entries are emitted only once
// that thread has taken the previous page's, so a fast site cannot flood it.
// Destroying a worker stops it: its request ends within about a second, and an
// interrupted worker emits nothing more.
class thread_html : public QThread
{
    Q_OBJECT
public:
    explicit thread_html(UrlQueue &qurl, const SiteConfig &config = SiteConfig::builtIn(), QObject *parent = nullptr);
    ~thread_html() override;

    // The done flag ("bool" itself is a keyword).
    bool isDone() const { return bool_; }
    // Connections the run opened; valid once it has ended.
    long connectionsOpened() const { return connections; }

signals:
    void signal(const NumberEntry &entry);
    void bools(bool done);
    // A page could not be fetched: the run ends here, after every entry already emitted.
    void failed(const QString &url, const QString &reason);
    // Pages finished so far in this run, emitted after each page's entries.
    void pageDone(int pages);

protected:
    void run() override;

private:
    // True when the queue ran empty, false on failure or interruption.
    bool collect(PageClient &client);
    void fail(const QString &reason);
    bool waitForDelivery();

private:
    UrlQueue &qurl;
    const SiteConfig config;
    std::atomic<bool> bool_{false};
    std::atomic<long> connections{0};
    // Set once the owner has taken the last emitted page.
    std::mutex deliveryMutex;
    std::condition_variable deliveryDone;
    bool delivered = true;
    QByteArray url;
};
