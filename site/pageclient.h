#pragma once

#include "outcome.h"
#include "siteconfig.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

// The answer to one request, or why there is none. A 404 or 500 page is an
// answer too (what counts as a page is the extraction's business).
struct PageResult
{
    SiteOutcome outcome;     // whether the request failed and why; its url is the one requested
    long status = 0;         // HTTP status, 0 when no response arrived
    QByteArray body;         // returned whatever the status
    QByteArray charset;      // from Content-Type, empty when not declared
    QByteArray finalUrl;     // where the body came from, after redirects
    QByteArray reasonPhrase; // of the last status line; HTTP/2 has none
    QByteArray retryAfter;   // the answer's Retry-After, when it has one
    QByteArray date;         // the answer's Date, when it has one

    bool ok() const { return outcome.ok(); }
};

// Requests to the site over one connection: requests made through the same
// client reuse it. One thread at a time uses a client (wake() aside); jobs
// borrow theirs from a ClientPool.
// Several requests may be under way at once: over HTTP/2 up to kMaxInFlight
// share the connection, over HTTP/1.1 they go one after another on it. A
// client never opens a second connection while its first is open.
// A request ends at once when the cancel flag it watches is set and the
// client is woken.
// Up to kMaxRedirects redirects are followed, https only, under the same trust
// and the same limits for the whole chain.
class PageClient
{
public:
    static constexpr long kMaxRedirects = 5;
    static constexpr int kMaxInFlight = 4;

    explicit PageClient(const SiteConfig &config = SiteConfig::builtIn());
    ~PageClient();
    PageClient(const PageClient &) = delete;
    PageClient &operator=(const PageClient &) = delete;

    // One request on its own: drops any under way first.
    PageResult get(const QByteArray &url);
    // get() in steps: start() queues a request behind those under way and
    // returns at once, so the caller can work while the site answers;
    // finish() waits for the oldest one and returns its answer, while the
    // others go on. cancel() drops them all.
    void start(const QByteArray &url);
    PageResult finish();
    void cancel();
    // A flag owned elsewhere that ends the running requests when set; null
    // for none. Set it only between requests.
    void watchCancelFlag(const std::atomic<bool> *flag) { m_cancelFlag = flag; }
    // Called on the client's thread as each request goes out, redirects
    // included; empty for none. Set it only between requests.
    void onSent(std::function<void()> sent) { m_onSent = std::move(sent); }
    // From any thread, after setting the flag: the requests notice it now
    // rather than at libcurl's next wake-up.
    void wake();
    const SiteConfig &config() const { return m_config; }
    // Connections opened by this client so far.
    long connectionsOpened() const { return m_connections; }
    // Whether a request started after the oldest one has been answered with a
    // status that matches, though finish() has not returned it yet.
    bool answeredAhead(bool (*matches)(long status)) const;

private:
    struct Request;
    enum class Protocol { Unknown, OneAtATime, Multiplexed };

    static size_t onBody(char *data, size_t size, size_t count, void *request);
    static size_t onHeader(char *data, size_t size, size_t count, void *request);
    static int onProgress(void *request, long long, long long, long long, long long);
    static int onSend(void *request, char *, char *, int, int);

    CURL *newHandle();
    bool cancelRequested() const;
    // Hands requests to libcurl as the connection allows; how many it handed.
    int admit();
    // What the connection is, from the transfers under way.
    void learnProtocol();
    // Drives the transfers until the oldest request has ended.
    void runUntilOldestEnds();
    void end(Request &request, int code);
    void release(Request &request);
    void detach(Request &request);
    PageResult collectResponse(Request &request);
    QString failureText(const Request &request, const QByteArray &finalUrl) const;
    static PageResult failedResult(const QByteArray &url, SiteError kind, const QString &why);

    SiteConfig m_config;
    CURLM *m_multi = nullptr;
    curl_slist *m_headers = nullptr;
    std::deque<std::unique_ptr<Request>> m_requests; // oldest first
    std::vector<CURL *> m_spareHandles;
    const std::atomic<bool> *m_cancelFlag = nullptr;
    std::function<void()> m_onSent;
    Protocol m_protocol = Protocol::Unknown;
    bool m_handleFailed = false;
    long m_connections = 0;
};
