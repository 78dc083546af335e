#include "thread_html.h"

#include "numbersite.h"
#include "pageclient.h"

thread_html::thread_html(UrlQueue &qurl, const SiteConfig &config, QObject *parent)
    : SiteJob(config, nullptr, parent)
    , qurl(qurl)
{
}

thread_html::~thread_html()
{
    stop();
}

void thread_html::run()
{
    std::unique_ptr<PageClient> client = takeClient();
    const SiteOutcome outcome = collect(*client);
    connections = client->connectionsOpened();
    // The connection is closed before the end is reported.
    client.reset();
    if (stopRequested())
        return;
    if (outcome.ok())
        bool_ = true;
    // One hand-over, so nothing can come between the done flag and the end.
    handOver([this, outcome] {
        if (outcome.ok())
            emit bools(true);
        emit ended(outcome);
    });
}

SiteOutcome thread_html::collect(PageClient &client)
{
    int pagesDone = 0;
    bool requested = false; // the request for url is under way
    while (!stopRequested()) {
        if (!requested) {
            if (!qurl.tryTake(&url))
                return {};
            startListing(client, url);
        }
        const PageResult response = finishPage(client);
        if (stopRequested())
            break;
        if (!response.ok)
            return fail({response.failure, response.error, url});
        // Ask for the next page before parsing this one: the site works on it
        // meanwhile. The owner has taken the previous page by then, so the
        // request never waits long on a busy GUI thread.
        if (!waitForDelivery())
            break;
        QByteArray next;
        requested = qurl.tryTake(&next);
        if (requested)
            startListing(client, next);
        const Extracted<NumberEntry> page = listingFrom(response);
        if (!page.ok) {
            client.cancel();
            return fail(page.outcome());
        }
        {
            std::lock_guard<std::mutex> lock(deliveryMutex);
            delivered = false;
        }
        const int pages = ++pagesDone;
        for (const NumberEntry &entry : page.entries) {
            handOver([this, entry] {
                emit signal(entry);
                emit bools(bool_);
            });
        }
        handOver([this, pages] {
            emit pageDone(pages);
            std::lock_guard<std::mutex> lock(deliveryMutex);
            delivered = true;
            deliveryDone.notify_one();
        });
        url = next;
    }
    return {SiteError::Cancelled, QStringLiteral("interrupted"), url};
}

SiteOutcome thread_html::fail(const SiteOutcome &outcome)
{
    // Drop what is left so the next collection starts clean.
    qurl.clear();
    return outcome;
}

bool thread_html::waitForDelivery()
{
    std::unique_lock<std::mutex> lock(deliveryMutex);
    while (!deliveryDone.wait_for(lock, std::chrono::milliseconds(50), [this] { return delivered; })) {
        if (stopRequested())
            return false;
    }
    return true;
}
