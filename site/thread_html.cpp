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
    // One client for the whole run, so the pages share one connection.
    PageClient client(config);
    collect(client);
    connections = client.connectionsOpened();
}

void thread_html::collect(PageClient &client)
{
    int pagesDone = 0;
    while (!isInterruptionRequested()) {
        if (!qurl.tryTake(&url)) {
            bool_ = true;
            emit bools(true);
            return;
        }
        const Extracted<NumberEntry> page = get_listing(client, url);
        if (isInterruptionRequested())
            return;
        if (!page.ok) {
            // Drop what is left so the next collection starts clean.
            qurl.clear();
            emit failed(QString::fromUtf8(url), page.error);
            return;
        }
        if (!page.entries.isEmpty()) {
            // The next page is fetched and parsed while the owner takes these rows.
            if (!waitForDelivery())
                return;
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
    }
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
