#include "thread_html.h"

#include "numbersite.h"
#include "pageclient.h"

#include <deque>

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
    std::deque<QByteArray> asked; // pages under way, in queue order
    // Several pages are under way at once where the connection carries them
    // together; the answers are taken in queue order whatever order they come in.
    const auto askForMore = [&] {
        QByteArray next;
        while (int(asked.size()) < PageClient::kMaxInFlight && qurl.tryTake(&next)) {
            startListing(client, next);
            asked.push_back(next);
        }
    };
    askForMore();
    while (!stopRequested() && !asked.empty()) {
        url = asked.front();
        const PageResult response = finishPage(client);
        asked.pop_front();
        if (stopRequested())
            break;
        if (!response.ok) {
            client.cancel();
            return fail({response.failure, response.error, url});
        }
        // Ask for more before parsing this page: the site works on them
        // meanwhile.
        askForMore();
        // The owner has taken the previous page by now, so a busy GUI thread
        // holds back at most one page.
        if (!waitForDelivery())
            break;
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
        // The flag as it is now, while the run goes on: read at delivery, it
        // could already be set and end the collection before its last rows.
        const bool done = bool_;
        for (const NumberEntry &entry : page.entries) {
            handOver([this, entry, done] {
                emit signal(entry);
                emit bools(done);
            });
        }
        handOver([this, pages] {
            emit pageDone(pages);
            std::lock_guard<std::mutex> lock(deliveryMutex);
            delivered = true;
            deliveryDone.notify_one();
        });
    }
    if (!stopRequested())
        return {};
    client.cancel();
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
