#pragma once

#include "entries.h"
#include "sitejob.h"
#include "urlqueue.h"

#include <atomic>
#include <memory>

// The collection worker: takes listing addresses from the queue in order and
// hands over each page's entries as the page is read, page by page in queue
// order. Over HTTP/2 up to PageClient::kMaxInFlight pages are under way at
// once. One worker serves one collection, on a connection of its own.
// The run ends with bools(true) when the queue ran empty, then ended(); after a
// failure, with ended() alone.
class thread_html : public SiteJob
{
    Q_OBJECT
public:
    explicit thread_html(UrlQueue &qurl, const SiteConfig &config = SiteConfig::builtIn(), QObject *parent = nullptr);

    // The done flag ("bool" itself is a keyword).
    bool isDone() const { return m_state->bool_; }
    // Connections the run opened; valid once it has ended.
    long connectionsOpened() const { return m_state->connections; }

signals:
    void signal(const NumberEntry &entry);
    void bools(bool done);
    // Pages finished so far in this run, emitted after each page's entries.
    void pageDone(int pages);

private:
    struct State
    {
        std::atomic<bool> bool_{false};
        std::atomic<long> connections{0};
    };
    thread_html(UrlQueue &qurl, const SiteConfig &config, QObject *parent, std::shared_ptr<State> state);
    // Ok when the queue ran empty.
    SiteOutcome collect(JobContext &job, UrlQueue &qurl);

    // Shared with the run, which may outlive this object's own part.
    const std::shared_ptr<State> m_state;
};
