#pragma once

#include "outcome.h"
#include "siteconfig.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

#include <atomic>

typedef void CURL;
typedef void CURLM;
struct curl_slist;

struct PageResult
{
    // The request completed; a 404 or 500 page is ok too, its body is a page.
    bool ok = false;
    long status = 0;    // HTTP status, 0 when no response arrived
    QByteArray body;    // returned whatever the status
    QByteArray charset; // from Content-Type, empty when not declared
    QByteArray requestedUrl;
    QByteArray finalUrl;                 // where the body came from, after redirects
    SiteError failure = SiteError::None; // set when !ok
    QString error;                       // why the request failed
};

// One libcurl easy handle: requests made through the same client may reuse its
// connection. Not for sharing between threads; each thread makes its own.
// A request ends within about a second once its thread's interruption is
// requested or the cancel flag it watches is set.
// Up to kMaxRedirects redirects are followed, https only, under the same trust
// and the same limits for the whole chain.
class PageClient
{
public:
    static constexpr long kMaxRedirects = 5;

    explicit PageClient(const SiteConfig &config = SiteConfig::builtIn());
    ~PageClient();
    PageClient(const PageClient &) = delete;
    PageClient &operator=(const PageClient &) = delete;

    PageResult get(const QByteArray &url);
    // get() in two steps: start() sends the request and returns at once, so the
    // caller can work while the site answers; finish() waits for the answer.
    // One request at a time; a new start() or cancel() drops an unfinished one.
    void start(const QByteArray &url);
    PageResult finish();
    void cancel();
    // A flag owned elsewhere that ends the running request when set, as an
    // interruption does; null for none. Set it only between requests.
    void watchCancelFlag(const std::atomic<bool> *flag) { m_transfer.cancelFlag = flag; }
    const SiteConfig &config() const { return m_config; }
    // Connections opened by this client so far.
    long connectionsOpened() const { return m_connections; }

private:
    // What the libcurl callbacks touch while a request runs.
    struct Transfer
    {
        const SiteConfig *config = nullptr;
        const std::atomic<bool> *cancelFlag = nullptr;
        QByteArray body;
        QElapsedTimer sinceActivity;
        // Why a callback ended the transfer, when one did.
        SiteError abortKind = SiteError::None;
        QString abortReason;

        bool cancelRequested() const;
        void abort(SiteError kind, const QString &reason);
    };

    static size_t onBody(char *data, size_t size, size_t count, void *transfer);
    static size_t onHeader(char *data, size_t size, size_t count, void *transfer);
    static int onProgress(void *transfer, long long, long long, long long, long long);

    // The steps of finish(); code is a CURLcode.
    int runTransfer();
    PageResult collectResponse(int code);
    QString failureText(int code, const QByteArray &finalUrl) const;

    SiteConfig m_config;
    CURL *m_curl = nullptr;
    CURLM *m_multi = nullptr;
    bool m_active = false; // m_curl is in m_multi
    QByteArray m_url;
    curl_slist *m_headers = nullptr;
    char m_errorBuffer[256] = {};
    Transfer m_transfer;
    long m_connections = 0;
};