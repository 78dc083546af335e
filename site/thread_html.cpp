#include "thread_html.h"

#include "pageclient.h"
#include "siterequests.h"

#include <deque>

thread_html::thread_html(UrlQueue &qurl, const SiteConfig &config, QObject *parent)
    : thread_html(qurl, config, parent, std::make_shared<State>())
{
}

thread_html::thread_html(UrlQueue &qurl, const SiteConfig &config, QObject *parent, std::shared_ptr<State> state)
    : SiteJob(
        config, nullptr,
        [this, &qurl, state](JobContext &job) {
            const SiteOutcome outcome = collect(job, qurl);
            state->connections = job.client().connectionsOpened();
            if (outcome.ok()) {
                state->bool_ = true;
                job.handOver([this] { emit bools(true); });
            }
            return outcome;
        },
        parent)
    , m_state(std::move(state))
{
}

// On the job's thread: touches no member, only what it is given, and emits
// only from what it hands over.
SiteOutcome thread_html::collect(JobContext &job, UrlQueue &qurl)
{
    PageClient &client = job.client();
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
        const Extracted<NumberEntry> page = listingFrom(response);
        if (!page.ok()) {
            client.cancel();
            // Drop what is left so the next collection starts clean.
            qurl.clear();
            return page.outcome();
        }
        // The done flag as it is while the run goes on: false.
        job.handOver([this, entries = page.entries, pages = ++pagesDone] {
            for (const NumberEntry &entry : entries) {
                emit signal(entry);
                emit bools(false);
            }
            emit pageDone(pages);
        });
    }
    if (!job.cancelled())
        return {};
    client.cancel();
    return {SiteError::Cancelled, QStringLiteral("interrupted"), url};
}
