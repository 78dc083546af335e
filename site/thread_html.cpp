#include "thread_html.h"

#include "extract.h"
#include "pageclient.h"
#include "trace.h"

thread_html::thread_html(UrlQueue &qurl, const SiteConfig &config, QObject *parent)
    : QThread(parent)
    , qurl(qurl)
    , config(config)
{
}

void thread_html::run()
{
    // One client for the whole run, so the pages share one connection.
    PageClient client(config);
    // Counted however the run ends.
    struct Count
    {
        std::atomic<long> &into;
        const PageClient &from;
        ~Count() { into = from.connectionsOpened(); }
    } count{connections, client};
    int pagesDone = 0;
    while (!isInterruptionRequested()) {
        if (!qurl.tryTake(&url)) {
            bool_ = true;
            emit bools(true);
            return;
        }
        trace(QStringLiteral("请求页面"), {QString::fromUtf8(url)});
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
            QMetaObject::invokeMethod(
                this, [this] { delivered.release(); }, Qt::QueuedConnection);
        }
        emit pageDone(++pagesDone);
    }
}

bool thread_html::waitForDelivery()
{
    while (!delivered.tryAcquire(1, 50)) {
        if (isInterruptionRequested())
            return false;
    }
    return true;
}
