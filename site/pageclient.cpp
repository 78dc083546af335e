#include "pageclient.h"

#include "tlslock.h"

#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>

#include <curl/curl.h>

namespace {

QByteArray charsetOf(const char *contentType)
{
    if (!contentType)
        return {};
    for (QByteArray param : QByteArray(contentType).split(';')) {
        param = param.trimmed();
        if (param.toLower().startsWith("charset=")) {
            QByteArray value = param.mid(8).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return {};
}

SiteError kindOf(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return SiteError::Timeout;
    case CURLE_FILESIZE_EXCEEDED:
        return SiteError::TooLarge;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_UNSUPPORTED_PROTOCOL:
        return SiteError::Redirect;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
        return SiteError::Certificate;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
        return SiteError::Internal;
    default:
        return SiteError::Connection;
    }
}

} // namespace

// The options that point libcurl at a request's own state.
constexpr CURLoption kRequestData[]
    = {CURLOPT_WRITEDATA, CURLOPT_HEADERDATA, CURLOPT_XFERINFODATA, CURLOPT_PREREQDATA, CURLOPT_PRIVATE};

struct PageClient::Request
{
    const PageClient *client = nullptr;
    CURL *handle = nullptr;
    QByteArray url;
    QByteArray body;
    QElapsedTimer sinceActivity;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    bool added = false; // handed to libcurl
    bool sent = false;  // on the wire
    bool ended = false;
    int code = CURLE_OK;
    long status = 0;   // of the answer, once ended
    int httpMajor = 0; // of the answer's status line, 0 before it
    QByteArray reasonPhrase;
    QByteArray retryAfter;
    QByteArray date;
    // Why a callback ended the transfer, when one did.
    SiteError abortKind = SiteError::None;
    QString abortReason;

    void abort(SiteError kind, const QString &reason)
    {
        abortKind = kind;
        abortReason = reason;
    }
};

PageClient::PageClient(const SiteConfig &config)
    : m_config(config)
    , m_multi(curl_multi_init())
{
    for (const auto &header : headers())
        m_headers = curl_slist_append(m_headers, (header.first + ": " + header.second).constData());
    if (!m_multi)
        return;
    // One connection to the site, shared by all requests when it speaks
    // HTTP/2; over HTTP/1.1 the requests wait for it in turn.
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_MULTIPLEX));
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
    // A spare handle up front, so that a missing libcurl shows at once.
    if (CURL *handle = newHandle())
        m_spareHandles.push_back(handle);
}

PageClient::~PageClient()
{
    cancel();
    const auto tls = lockTls();
    for (CURL *handle : m_spareHandles)
        curl_easy_cleanup(handle);
    if (m_multi)
        curl_multi_cleanup(m_multi);
    curl_slist_free_all(m_headers);
}

CURL *PageClient::newHandle()
{
    CURL *handle = curl_easy_init();
    if (!handle) {
        m_handleFailed = true;
        return nullptr;
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
    // Every encoding this libcurl can decode; listing pages shrink about tenfold.
    curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_2TLS));
    // Wait for the connection being opened rather than open another: it may
    // turn out to carry several requests at once.
    curl_easy_setopt(handle, CURLOPT_PIPEWAIT, 1L);
    // A site that moves its pages keeps working, as in a browser.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_config.caPem.isEmpty()) {
        curl_blob blob{m_config.caPem.data(), size_t(m_config.caPem.size()), CURL_BLOB_COPY};
        curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
        // Trust only the given anchors, not the system folder beside them.
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(m_config.limits.connect.count()));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, long(m_config.limits.total.count()));
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_config.limits.maxBody));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &PageClient::onBody);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &PageClient::onHeader);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &PageClient::onProgress);
    curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &PageClient::onSend);
    return handle;
}

PageResult PageClient::get(const QByteArray &url)
{
    cancel();
    start(url);
    return finish();
}

void PageClient::start(const QByteArray &url)
{
    auto request = std::make_unique<Request>();
    request->client = this;
    request->url = url;
    if (!m_spareHandles.empty()) {
        request->handle = m_spareHandles.back();
        m_spareHandles.pop_back();
    } else {
        request->handle = newHandle();
    }
    if (CURL *handle = request->handle) {
        curl_easy_setopt(handle, CURLOPT_URL, url.constData());
        curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, request->errorBuffer);
        for (CURLoption option : kRequestData)
            curl_easy_setopt(handle, option, request.get());
    }
    m_requests.push_back(std::move(request));
    // Sends the request when the connection can take it; a new one starts connecting.
    admit();
    const auto tls = lockTls();
    int running = 0;
    if (m_multi)
        curl_multi_perform(m_multi, &running);
}

int PageClient::admit()
{
    if (!m_multi)
        return 0;
    // Until the connection shows whether it carries requests side by side,
    // a second one waits on it (PIPEWAIT): over HTTP/2 it goes out at once,
    // over HTTP/1.1 it is next in line. With more than one waiting, libcurl
    // would not keep their order.
    const int most = std::min(kMaxInFlight, m_config.profile->maxInFlight);
    const int room = std::min(most,
                              m_protocol == Protocol::Multiplexed   ? kMaxInFlight
                                  : m_protocol == Protocol::Unknown ? 2
                                                                    : 1);
    int inFlight = 0;
    int added = 0;
    for (const auto &request : m_requests) {
        if (request->ended)
            continue;
        if (!request->added) {
            if (inFlight >= room || !request->handle)
                break;
            request->sinceActivity.start();
            const auto tls = lockTls();
            request->added = curl_multi_add_handle(m_multi, request->handle) == CURLM_OK;
            if (!request->added)
                break;
            ++added;
        }
        ++inFlight;
    }
    return added;
}

void PageClient::learnProtocol()
{
    if (m_protocol != Protocol::Unknown)
        return;
    int onTheWire = 0;
    for (const auto &request : m_requests) {
        if (request->httpMajor > 0)
            m_protocol = request->httpMajor >= 2 ? Protocol::Multiplexed : Protocol::OneAtATime;
        if (request->sent && !request->ended)
            ++onTheWire;
    }
    // Two requests out at once on the one connection.
    if (onTheWire > 1)
        m_protocol = Protocol::Multiplexed;
    if (m_protocol != Protocol::OneAtATime)
        return;
    // The one waiting behind the request under way could go out on a new
    // connection should that one fail: it waits here instead.
    bool first = true;
    for (const auto &request : m_requests) {
        if (!request->added)
            continue;
        if (!first && !request->sent) {
            const auto tls = lockTls();
            curl_multi_remove_handle(m_multi, request->handle);
            request->added = false;
        }
        first = false;
    }
}

void PageClient::cancel()
{
    for (const auto &request : m_requests)
        release(*request);
    m_requests.clear();
}

// Takes the request's handle back from libcurl, for the next request.
void PageClient::release(Request &request)
{
    CURL *handle = request.handle;
    if (!handle)
        return;
    detach(request);
    for (CURLoption option : kRequestData)
        curl_easy_setopt(handle, option, nullptr);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
    m_spareHandles.push_back(handle);
    request.handle = nullptr;
}

// Out of libcurl, counting the connections it opened for the request.
void PageClient::detach(Request &request)
{
    if (!request.added)
        return;
    const auto tls = lockTls();
    curl_multi_remove_handle(m_multi, request.handle);
    long connects = 0;
    if (curl_easy_getinfo(request.handle, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
        m_connections += connects;
    request.added = false;
}

PageResult PageClient::finish()
{
    if (m_requests.empty() || !m_requests.front()->handle) {
        const QByteArray url = m_requests.empty() ? QByteArray() : m_requests.front()->url;
        if (!m_requests.empty())
            m_requests.pop_front();
        return failedResult(url, SiteError::Internal,
                            m_handleFailed || !m_multi ? QStringLiteral("cannot create a libcurl handle")
                                                       : QStringLiteral("no request under way"));
    }
    runUntilOldestEnds();
    std::unique_ptr<Request> request = std::move(m_requests.front());
    m_requests.pop_front();
    PageResult result = collectResponse(*request);
    release(*request);
    return result;
}

bool PageClient::cancelRequested() const
{
    return m_cancelFlag && m_cancelFlag->load();
}

void PageClient::wake()
{
    if (m_multi)
        curl_multi_wakeup(m_multi);
}

void PageClient::runUntilOldestEnds()
{
    Request &oldest = *m_requests.front();
    // Time spent away from the transfers is not the site's stall.
    for (const auto &request : m_requests)
        request->sinceActivity.start();
    while (!oldest.ended) {
        if (cancelRequested()) {
            oldest.abort(SiteError::Cancelled, QStringLiteral("interrupted"));
            return end(oldest, CURLE_ABORTED_BY_CALLBACK);
        }
        admit();
        if (!oldest.added) {
            oldest.abort(SiteError::Internal,
                         m_multi ? QStringLiteral("libcurl refused the request")
                                 : QStringLiteral("cannot create a libcurl handle"));
            return end(oldest, CURLE_FAILED_INIT);
        }
        int running = 0;
        CURLMcode multiCode;
        {
            const auto tls = lockTls();
            multiCode = curl_multi_perform(m_multi, &running);
        }
        if (multiCode != CURLM_OK) {
            oldest.abort(SiteError::Internal, QString::fromUtf8(curl_multi_strerror(multiCode)));
            return end(oldest, CURLE_FAILED_INIT);
        }
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
            char *request = nullptr;
            curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
            if (message->msg == CURLMSG_DONE && request)
                end(*reinterpret_cast<Request *>(request), message->data.result);
        }
        learnProtocol();
        if (oldest.ended)
            break;
        if (admit())
            continue; // send them now
        // Wakes at least every 100 ms, so the progress check runs often.
        curl_multi_poll(m_multi, nullptr, 0, 100, nullptr);
    }
}

// The transfer has ended; its handle leaves libcurl so that it cannot open
// another connection on its own, and the next request may go.
void PageClient::end(Request &request, int code)
{
    request.ended = true;
    request.code = code;
    if (request.handle)
        curl_easy_getinfo(request.handle, CURLINFO_RESPONSE_CODE, &request.status);
    detach(request);
}

bool PageClient::answeredAhead(bool (*matches)(long status)) const
{
    for (const auto &request : m_requests)
        if (request->ended && request->code == CURLE_OK && matches(request->status))
            return true;
    return false;
}

PageResult PageClient::failedResult(const QByteArray &url, SiteError kind, const QString &why)
{
    PageResult result;
    result.outcome = {kind, why, url};
    result.finalUrl = url;
    return result;
}

// The response, or the failure, as the handle holds it after the transfer.
PageResult PageClient::collectResponse(Request &request)
{
    CURL *handle = request.handle;
    PageResult result;
    result.outcome.url = request.url;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    const char *effective = nullptr;
    curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &effective);
    result.finalUrl = effective ? QByteArray(effective) : request.url;
    if (request.code != CURLE_OK) {
        result.outcome.error
            = request.abortKind != SiteError::None ? request.abortKind : kindOf(CURLcode(request.code));
        result.outcome.reason = failureText(request, result.finalUrl);
        return result;
    }
    const char *contentType = nullptr;
    curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &contentType);
    result.charset = charsetOf(contentType);
    result.body = std::move(request.body);
    result.reasonPhrase = request.reasonPhrase;
    result.retryAfter = request.retryAfter;
    result.date = request.date;
    return result;
}

// Why the transfer failed, and where a redirect chain broke off.
QString PageClient::failureText(const Request &request, const QByteArray &finalUrl) const
{
    QString text;
    if (!request.abortReason.isEmpty())
        text = request.abortReason;
    else if (request.errorBuffer[0])
        text = QString::fromUtf8(request.errorBuffer);
    else
        text = QString::fromUtf8(curl_easy_strerror(CURLcode(request.code)));
    const char *refused = nullptr;
    curl_easy_getinfo(request.handle, CURLINFO_REDIRECT_URL, &refused);
    if (refused)
        text += QStringLiteral(" (redirect to %1)").arg(QString::fromUtf8(refused));
    else if (finalUrl != request.url)
        text += QStringLiteral(" (at %1)").arg(QString::fromUtf8(finalUrl));
    return text;
}

size_t PageClient::onBody(char *data, size_t size, size_t count, void *request)
{
    auto *r = static_cast<Request *>(request);
    const size_t n = size * count;
    r->sinceActivity.start();
    const qint64 maxBody = r->client->m_config.limits.maxBody;
    if (qint64(r->body.size()) + qint64(n) > maxBody) {
        r->abort(SiteError::TooLarge, QStringLiteral("body larger than %1 bytes").arg(maxBody));
        return 0;
    }
    r->body.append(data, int(n));
    return n;
}

size_t PageClient::onHeader(char *data, size_t size, size_t count, void *request)
{
    auto *r = static_cast<Request *>(request);
    const size_t n = size * count;
    r->sinceActivity.start();
    // The status line: "HTTP/1.1 200 OK", "HTTP/2 200"; each hop of a
    // redirect has one, and the headers after it are that hop's. Site text
    // for the failure reason, kept short.
    if (n > 6 && qstrncmp(data, "HTTP/", 5) == 0 && data[5] >= '0' && data[5] <= '9') {
        r->httpMajor = data[5] - '0';
        const QByteArray line = QByteArray(data, int(n)).trimmed();
        const int status = line.indexOf(' ');
        const int phrase = status < 0 ? -1 : line.indexOf(' ', status + 1);
        r->reasonPhrase = phrase < 0 ? QByteArray() : line.mid(phrase + 1).trimmed().left(64);
        r->retryAfter.clear();
        r->date.clear();
    } else if (n > 12 && qstrnicmp(data, "retry-after:", 12) == 0) {
        r->retryAfter = QByteArray(data + 12, int(n - 12)).trimmed().left(64);
    } else if (n > 5 && qstrnicmp(data, "date:", 5) == 0) {
        r->date = QByteArray(data + 5, int(n - 5)).trimmed().left(64);
    }
    return n;
}

int PageClient::onProgress(void *request, long long, long long, long long, long long)
{
    auto *r = static_cast<Request *>(request);
    if (r->client->cancelRequested()) {
        r->abort(SiteError::Cancelled, QStringLiteral("interrupted"));
        return 1;
    }
    const auto stall = r->client->m_config.limits.stall.count();
    if (r->sinceActivity.elapsed() > stall) {
        r->abort(SiteError::Timeout, QStringLiteral("no data for %1 ms").arg(stall));
        return 1;
    }
    return 0;
}

int PageClient::onSend(void *request, char *, char *, int, int)
{
    auto *r = static_cast<Request *>(request);
    // A redirect may lead within the site or to one of its mirrors, never
    // to a host its profile does not list: no request goes there.
    const char *effective = nullptr;
    curl_easy_getinfo(r->handle, CURLINFO_EFFECTIVE_URL, &effective);
    if (effective && r->url != effective) {
        const QUrl to(QString::fromUtf8(effective));
        const SiteConfig &config = r->client->m_config;
        if (!linkStaysOnSite(r->url, to) && !onProfileHosts(*config.profile, config.baseUrl, to)) {
            r->abort(SiteError::Redirect,
                     QStringLiteral("redirect to a host the site's profile does not list: %1").arg(to.host()));
            return CURL_PREREQFUNC_ABORT;
        }
    }
    r->sent = true;
    if (r->client->m_onSent)
        r->client->m_onSent();
    return CURL_PREREQFUNC_OK;
}
