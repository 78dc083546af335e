#include "thread_html.h"

#include "pageclient.h"
#include "siterequests.h"
#include "urlqueue.h"

#include <algorithm>
#include <deque>

namespace {

// Where a collection's results go, from the job's thread.
struct CollectionSink
{
    // A page's entries; pages finished so far.
    std::function<void(const QList<NumberEntry> &, int pages)> page;
    // The connections the run opened, before it ends.
    std::function<void(long)> connections;
};

// The collection's work: ok when the queue ran empty.
SiteOutcome collect(JobContext &job, UrlQueue &qurl, const CollectionSink &sink)
{
    PageClient &client = job.client();
    int pagesDone = 0;
    std::deque<QByteArray> asked; // pages under way, in queue order
    // Several pages are under way at once where the connection carries them
    // together; the answers are taken in queue order whatever order they come in.
    const auto askForMore = [&] {
        QByteArray next;
        const int most = std::min(PageClient::kMaxInFlight, client.config().profile->maxInFlight);
        while (int(asked.size()) < most && qurl.tryTake(&next)) {
            startListing(client, next);
            asked.push_back(next);
        }
    };
    const auto ending = [&](const SiteOutcome &outcome) {
        sink.connections(client.connectionsOpened());
        return outcome;
    };
    askForMore();
    QByteArray url;
    while (!job.cancelled() && !asked.empty()) {
        url = asked.front();
        const PageResult response = finishPage(client);
        asked.pop_front();
        if (job.cancelled())
            break;
        // Ask for more before parsing this page: the site works on them
        // meanwhile. Not once it has turned a page away: it asked us to stop.
        if (siteStillWelcomes(client, response))
            askForMore();
        const Extracted<NumberEntry> page = listingFrom(client, response, pagesDone == 0);
        if (!page.ok()) {
            client.cancel();
            // Drop what is left so the next collection starts clean.
            qurl.clear();
            return ending(page.outcome);
        }
        sink.page(page.entries, ++pagesDone);
    }
    if (!job.cancelled())
        return ending({});
    client.cancel();
    return ending({SiteError::Cancelled, QStringLiteral("interrupted"), url});
}

} // namespace

thread_html::thread_html(UrlQueue &qurl, const SiteConfig &config)
    : SiteJob(config, nullptr, [this, &qurl](JobContext &job) {
        // Only what is handed over touches this object, on the owner's thread.
        const CollectionSink sink{
            [this, &job](const QList<NumberEntry> &entries, int pages) {
                // The done flag as it is while the run goes on: false.
                job.handOver([this, entries, pages] {
                    for (const NumberEntry &entry : entries) {
                        emit signal(entry);
                        emit bools(false);
                    }
                    emit pageDone(pages);
                });
            },
            [this, &job](long connections) { job.handOver([this, connections] { m_connections = connections; }); }};
        return collect(job, qurl, sink);
    })
{
}

void thread_html::aboutToEnd(const SiteOutcome &outcome)
{
    if (!outcome.ok())
        return;
    bool_ = true;
    emit bools(true);
}
