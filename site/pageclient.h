#pragma once

#include "siteconfig.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>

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
    QByteArray finalUrl; // where the body came from, after redirects
    QString error;       // why the request failed
};

// One libcurl easy handle: requests made through the same client may reuse its
// connection. Not for sharing between threads; each thread makes its own.
// A request on a thread whose interruption was requested ends within about a second.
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
    const SiteConfig &config() const { return m_config; }
    // Connections opened by this client so far.
    long connectionsOpened() const { return m_connections; }

private:
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static int onProgress(void *self, long long, long long, long long, long long);

    SiteConfig m_config;
    CURL *m_curl = nullptr;
    CURLM *m_multi = nullptr;
    bool m_active = false; // m_curl is in m_multi
    QByteArray m_url;
    curl_slist *m_headers = nullptr;
    char m_errorBuffer[256] = {};
    PageResult m_result;
    QString m_abortReason;
    QElapsedTimer m_sinceActivity;
    long m_connections = 0;
};
