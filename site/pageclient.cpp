#include "pageclient.h"

#include <QThread>

#include <curl/curl.h>

#include <mutex>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

// Wine's Schannel keeps its session handles in a table without a lock, and
// two threads opening or closing TLS sessions at once corrupt it: a crash
// closing a connection was seen. Under Wine, the libcurl calls that can reach
// the TLS layer hold this lock; none of them waits on the network there.
// Windows' own Schannel is safe from several threads and may fetch revocation
// lists inside a handshake, so it gets no lock; neither does OpenSSL.
#ifdef _WIN32
bool underWine()
{
    static const bool wine = [] {
        const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
        return ntdll && GetProcAddress(ntdll, "wine_get_version");
    }();
    return wine;
}

std::unique_lock<std::mutex> lockTls()
{
    static std::mutex tlsMutex;
    return underWine() ? std::unique_lock<std::mutex>(tlsMutex) : std::unique_lock<std::mutex>();
}
#else
std::unique_lock<std::mutex> lockTls()
{
    return {};
}
#endif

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

PageClient::PageClient(const SiteConfig &config)
    : m_config(config)
    , m_curl(curl_easy_init())
    , m_multi(curl_multi_init())
{
    for (const auto &header : headers())
        m_headers = curl_slist_append(m_headers, (header.first + ": " + header.second).constData());
    if (!m_curl)
        return;
    curl_easy_setopt(m_curl, CURLOPT_HTTPHEADER, m_headers);
    curl_easy_setopt(m_curl, CURLOPT_HTTPGET, 1L);
    // Every encoding this libcurl can decode; listing pages shrink about tenfold.
    curl_easy_setopt(m_curl, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(m_curl, CURLOPT_PROTOCOLS_STR, "https");
    // A site that moves its pages keeps working, as in a browser.
    curl_easy_setopt(m_curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(m_curl, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(m_curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(m_curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!m_config.caPem.isEmpty()) {
        curl_blob blob{m_config.caPem.data(), size_t(m_config.caPem.size()), CURL_BLOB_COPY};
        curl_easy_setopt(m_curl, CURLOPT_CAINFO_BLOB, &blob);
        // Trust only the given anchors, not the system folder beside them.
        curl_easy_setopt(m_curl, CURLOPT_CAPATH, nullptr);
    }
    curl_easy_setopt(m_curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_curl, CURLOPT_ERRORBUFFER, m_errorBuffer);
    curl_easy_setopt(m_curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_config.limits.connect.count()));
    curl_easy_setopt(m_curl, CURLOPT_TIMEOUT_MS, long(m_config.limits.total.count()));
    curl_easy_setopt(m_curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(m_config.limits.maxBody));
    curl_easy_setopt(m_curl, CURLOPT_WRITEFUNCTION, &PageClient::onBody);
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &PageClient::onHeader);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &PageClient::onProgress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, this);
}

PageClient::~PageClient()
{
    cancel();
    const auto tls = lockTls();
    if (m_multi)
        curl_multi_cleanup(m_multi);
    if (m_curl)
        curl_easy_cleanup(m_curl);
    curl_slist_free_all(m_headers);
}

PageResult PageClient::get(const QByteArray &url)
{
    start(url);
    return finish();
}

void PageClient::start(const QByteArray &url)
{
    cancel();
    m_result = PageResult();
    m_url = url;
    m_abortReason.clear();
    m_abortKind = SiteError::None;
    m_errorBuffer[0] = '\0';
    if (!m_curl || !m_multi)
        return;
    curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
    m_sinceActivity.start();
    m_active = curl_multi_add_handle(m_multi, m_curl) == CURLM_OK;
    // Sends the request on a kept connection; a new one starts connecting.
    int running = 0;
    if (m_active) {
        const auto tls = lockTls();
        curl_multi_perform(m_multi, &running);
    }
}

void PageClient::cancel()
{
    if (m_active) {
        const auto tls = lockTls();
        curl_multi_remove_handle(m_multi, m_curl);
    }
    m_active = false;
}

PageResult PageClient::finish()
{
    if (!m_active) {
        m_result.requestedUrl = m_url;
        m_result.failure = SiteError::Internal;
        if (!m_curl || !m_multi)
            m_result.error = QStringLiteral("cannot create a libcurl handle");
        else
            m_result.error = QStringLiteral("no request under way");
        return std::move(m_result);
    }
    // Time spent away from the transfer is not the site's stall.
    m_sinceActivity.start();
    CURLcode code = CURLE_OK;
    for (;;) {
        if (cancelRequested()) {
            code = CURLE_ABORTED_BY_CALLBACK;
            m_abortKind = SiteError::Cancelled;
            m_abortReason = QStringLiteral("interrupted");
            break;
        }
        int running = 0;
        CURLMcode multiCode;
        {
            const auto tls = lockTls();
            multiCode = curl_multi_perform(m_multi, &running);
        }
        if (multiCode != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            m_abortKind = SiteError::Internal;
            m_abortReason = QString::fromUtf8(curl_multi_strerror(multiCode));
            break;
        }
        int queued = 0;
        bool done = false;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                code = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        // Wakes at least every 100 ms, so the progress check runs often.
        curl_multi_poll(m_multi, nullptr, 0, 100, nullptr);
    }
    cancel();
    const QByteArray url = m_url;
    m_result.requestedUrl = url;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &m_result.status);
    long connects = 0;
    if (curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
        m_connections += connects;
    const char *effective = nullptr;
    curl_easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &effective);
    m_result.finalUrl = effective ? QByteArray(effective) : url;

    if (code != CURLE_OK) {
        m_result.failure = m_abortKind != SiteError::None ? m_abortKind : kindOf(code);
        if (!m_abortReason.isEmpty())
            m_result.error = m_abortReason;
        else if (m_errorBuffer[0])
            m_result.error = QString::fromUtf8(m_errorBuffer);
        else
            m_result.error = QString::fromUtf8(curl_easy_strerror(code));
        // Name where a redirect chain broke off.
        const char *refused = nullptr;
        curl_easy_getinfo(m_curl, CURLINFO_REDIRECT_URL, &refused);
        if (refused)
            m_result.error += QStringLiteral(" (redirect to %1)").arg(QString::fromUtf8(refused));
        else if (m_result.finalUrl != url)
            m_result.error += QStringLiteral(" (at %1)").arg(QString::fromUtf8(m_result.finalUrl));
        m_result.body.clear();
        return std::move(m_result);
    }
    const char *contentType = nullptr;
    curl_easy_getinfo(m_curl, CURLINFO_CONTENT_TYPE, &contentType);
    m_result.charset = charsetOf(contentType);
    m_result.ok = true;
    return std::move(m_result);
}

bool PageClient::cancelRequested() const
{
    return (m_cancelFlag && m_cancelFlag->load()) || QThread::currentThread()->isInterruptionRequested();
}

size_t PageClient::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *client = static_cast<PageClient *>(self);
    const size_t n = size * count;
    client->m_sinceActivity.start();
    if (qint64(client->m_result.body.size()) + qint64(n) > client->m_config.limits.maxBody) {
        client->m_abortKind = SiteError::TooLarge;
        client->m_abortReason = QStringLiteral("body larger than %1 bytes").arg(client->m_config.limits.maxBody);
        return 0;
    }
    client->m_result.body.append(data, int(n));
    return n;
}

size_t PageClient::onHeader(char *, size_t size, size_t count, void *self)
{
    static_cast<PageClient *>(self)->m_sinceActivity.start();
    return size * count;
}

int PageClient::onProgress(void *self, long long, long long, long long, long long)
{
    auto *client = static_cast<PageClient *>(self);
    if (client->cancelRequested()) {
        client->m_abortKind = SiteError::Cancelled;
        client->m_abortReason = QStringLiteral("interrupted");
        return 1;
    }
    if (client->m_sinceActivity.elapsed() > client->m_config.limits.stall.count()) {
        client->m_abortKind = SiteError::Timeout;
        client->m_abortReason = QStringLiteral("no data for %1 ms").arg(client->m_config.limits.stall.count());
        return 1;
    }
    return 0;
}
