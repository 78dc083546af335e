#include "thread_html.h"

#include "numbersite.h"
#include "pageclient.h"

thread_html::thread_html(UrlQueue &qurl, const SiteConfig &config, QObject *parent)
    : QThread(parent)
    , qurl(qurl)
    , config(config)
{
}

thread_html::~thread_html()
{
    requestInterruption();
    wait();
}

void thread_html::run()
{
    bool done = false;
    {
        // One client for the whole run, so the pages share one connection.
        PageClient client(config);
        done = collect(client);
        connections = client.connectionsOpened();
    }
    // After the connection is closed, so the owner's wait for this thread is short.
    if (done && !isInterruptionRequested()) {
        bool_ = true;
        emit bools(true);
    }
}

bool thread_html::collect(PageClient &client)
{
    int pagesDone = 0;
    bool requested = false; // the request for url is under way
    while (!isInterruptionRequested()) {
        if (!requested) {
            if (!qurl.tryTake(&url))
                return true;
            startListing(client, url);
        }
        const PageResult response = finishPage(client);
        if (isInterruptionRequested())
            return false;
        if (!response.ok) {
            fail(response.error);
            return false;
        }
        // Ask for the next page before parsing this one: the site works on it
        // meanwhile. The owner has taken the previous page by then, so the
        // request never waits long on a busy GUI thread.
        if (!waitForDelivery())
            return false;
        QByteArray next;
        requested = qurl.tryTake(&next);
        if (requested)
            startListing(client, next);
        const Extracted<NumberEntry> page = listingFrom(response);
        if (!page.ok) {
            client.cancel();
            fail(page.error);
            return false;
        }
        if (!page.entries.isEmpty()) {
            for (const NumberEntry &entry : page.entries) {
                emit signal(entry);
                emit bools(bool_);
            }
            {
                std::lock_guard<std::mutex> lock(deliveryMutex);
                delivered = false;
            }
            QMetaObject::invokeMethod(
                this,
                [this] {
                    std::lock_guard<std::mutex> lock(deliveryMutex);
                    delivered = true;
                    deliveryDone.notify_one();
                },
                Qt::QueuedConnection);
        }
        emit pageDone(++pagesDone);
        url = next;
    }
    return false;
}

void thread_html::fail(const QString &reason)
{
    // Drop what is left so the next collection starts clean.
    qurl.clear();
    emit failed(QString::fromUtf8(url), reason);
}

bool thread_html::waitForDelivery()
{
    std::unique_lock<std::mutex> lock(deliveryMutex);
    while (!deliveryDone.wait_for(lock, std::chrono::milliseconds(50), [this] { return delivered; })) {
        if (isInterruptionRequested())
            return false;
    }
    return true;
}
