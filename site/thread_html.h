#pragma once

#include "entries.h"
#include "sitejob.h"
#include "urlqueue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

class PageClient;

// Takes listing addresses from the queue in order and hands each entry over
// as it is found, page by page in queue order. Over HTTP/2 up to
// PageClient::kMaxInFlight pages are under way at once. One worker serves one
// collection, on a connection of its own.
// The thread that owns the worker object must run its event loop: a page's
// entries are handed over only once that thread has taken the previous page's,
// so a fast site cannot flood it.
// The run ends with bools(true) when the queue ran empty, then ended(); after a
// failure, with ended() alone.
class thread_html : public SiteJob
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
    // Pages finished so far in this run, emitted after each page's entries.
    void pageDone(int pages);

protected:
    void run() override;

private:
    // Ok when the queue ran empty.
    SiteOutcome collect(PageClient &client);
    SiteOutcome fail(const SiteOutcome &outcome);
    bool waitForDelivery();

private:
    UrlQueue &qurl;
    std::atomic<bool> bool_{false};
    std::atomic<long> connections{0};
    // Set once the owner has taken the last page handed over.
    std::mutex deliveryMutex;
    std::condition_variable deliveryDone;
    bool delivered = true;
    QByteArray url;
};
