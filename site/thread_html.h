#pragma once

#include "entries.h"
#include "sitejob.h"

class UrlQueue;

// The collection worker: takes listing addresses from the queue in order and
// hands over each page's entries as the page is read, page by page in queue
// order. Over HTTP/2 up to PageClient::kMaxInFlight pages are under way at
// once. One worker serves one collection, on a connection of its own.
// When the queue ran empty, the run emits bools(true) just before ended();
// after a failure, ended() alone.
// Its name and those of its signals (signal, bools), and qurl, are part of
// this program's interface: kept stable.
class thread_html final : public SiteJob
{
    Q_OBJECT
public:
    explicit thread_html(UrlQueue &qurl, const SiteConfig &config = SiteConfig::builtIn());

    // The done flag ("bool" itself is a keyword).
    bool isDone() const { return bool_; }
    // Connections the run opened; valid once it has ended.
    long connectionsOpened() const { return m_connections; }

signals:
    void signal(const NumberEntry &entry);
    void bools(bool done);
    // Pages finished so far in this run, emitted after each page's entries.
    void pageDone(int pages);

private:
    void aboutToEnd(const SiteOutcome &outcome) override;

    // Both set on the owner's thread.
    bool bool_ = false;
    long m_connections = 0;
};
