#include "pageclient.h"

#include "tlslock.h"

#include <QThread>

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

PageClient::PageClient(const SiteConfig &config)
    : m_config(config)
    , m_curl(curl_easy_init())
    , m_multi(curl_multi_init())
{
    m_transfer.config = &m_config;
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
    curl_easy_setopt(m_curl, CURLOPT_WRITEDATA, &m_transfer);
    curl_easy_setopt(m_curl, CURLOPT_HEADERFUNCTION, &PageClient::onHeader);
    curl_easy_setopt(m_curl, CURLOPT_HEADERDATA, &m_transfer);
    curl_easy_setopt(m_curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFOFUNCTION, &PageClient::onProgress);
    curl_easy_setopt(m_curl, CURLOPT_XFERINFODATA, &m_transfer);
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
    m_url = url;
    m_transfer.body.clear();
    m_transfer.abortKind = SiteError::None;
    m_transfer.abortReason.clear();
    m_errorBuffer[0] = '\0';
    if (!m_curl || !m_multi)
        return;
    curl_easy_setopt(m_curl, CURLOPT_URL, url.constData());
    m_transfer.sinceActivity.start();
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
        PageResult result;
        result.requestedUrl = m_url;
        result.failure = SiteError::Internal;
        result.error = !m_curl || !m_multi ? QStringLiteral("cannot create a libcurl handle")
                                           : QStringLiteral("no request under way");
        return result;
    }
    const int code = runTransfer();
    cancel();
    return collectResponse(code);
}

// Drives the transfer to its end; the CURLcode it ended with.
int PageClient::runTransfer()
{
    // Time spent away from the transfer is not the site's stall.
    m_transfer.sinceActivity.start();
    for (;;) {
        if (m_transfer.cancelRequested()) {
            m_transfer.abort(SiteError::Cancelled, QStringLiteral("interrupted"));
            return CURLE_ABORTED_BY_CALLBACK;
        }
        int running = 0;
        CURLMcode multiCode;
        {
            const auto tls = lockTls();
            multiCode = curl_multi_perform(m_multi, &running);
        }
        if (multiCode != CURLM_OK) {
            m_transfer.abort(SiteError::Internal, QString::fromUtf8(curl_multi_strerror(multiCode)));
            return CURLE_FAILED_INIT;
        }
        int queued = 0;
        while (CURLMsg *message = curl_multi_info_read(m_multi, &queued)) {
            if (message->msg == CURLMSG_DONE)
                return message->data.result;
        }
        // Wakes at least every 100 ms, so the progress check runs often.
        curl_multi_poll(m_multi, nullptr, 0, 100, nullptr);
    }
}

// The response, or the failure, as the handle holds it after the transfer.
PageResult PageClient::collectResponse(int code)
{
    PageResult result;
    result.requestedUrl = m_url;
    curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &result.status);
    long connects = 0;
    if (curl_easy_getinfo(m_curl, CURLINFO_NUM_CONNECTS, &connects) == CURLE_OK)
        m_connections += connects;
    const char *effective = nullptr;
    curl_easy_getinfo(m_curl, CURLINFO_EFFECTIVE_URL, &effective);
    result.finalUrl = effective ? QByteArray(effective) : m_url;
    if (code != CURLE_OK) {
        result.failure = m_transfer.abortKind != SiteError::None ? m_transfer.abortKind : kindOf(CURLcode(code));
        result.error = failureText(code, result.finalUrl);
        m_transfer.body.clear();
        return result;
    }
    const char *contentType = nullptr;
    curl_easy_getinfo(m_curl, CURLINFO_CONTENT_TYPE, &contentType);
    result.charset = charsetOf(contentType);
    result.body = std::move(m_transfer.body);
    m_transfer.body = QByteArray();
    result.ok = true;
    return result;
}

// Why the transfer failed, and where a redirect chain broke off.
QString PageClient::failureText(int code, const QByteArray &finalUrl) const
{
    QString text;
    if (!m_transfer.abortReason.isEmpty())
        text = m_transfer.abortReason;
    else if (m_errorBuffer[0])
        text = QString::fromUtf8(m_errorBuffer);
    else
        text = QString::fromUtf8(curl_easy_strerror(CURLcode(code)));
    const char *refused = nullptr;
    curl_easy_getinfo(m_curl, CURLINFO_REDIRECT_URL, &refused);
    if (refused)
        text += QStringLiteral(" (redirect to %1)").arg(QString::fromUtf8(refused));
    else if (finalUrl != m_url)
        text += QStringLiteral(" (at %1)").arg(QString::fromUtf8(finalUrl));
    return text;
}

bool PageClient::Transfer::cancelRequested() const
{
    return (cancelFlag && cancelFlag->load()) || QThread::currentThread()->isInterruptionRequested();
}

void PageClient::Transfer::abort(SiteError kind, const QString &reason)
{
    abortKind = kind;
    abortReason = reason;
}

size_t PageClient::onBody(char *data, size_t size, size_t count, void *transfer)
{
    auto *t = static_cast<Transfer *>(transfer);
    const size_t n = size * count;
    t->sinceActivity.start();
    if (qint64(t->body.size()) + qint64(n) > t->config->limits.maxBody) {
        t->abort(SiteError::TooLarge, QStringLiteral("body larger than %1 bytes").arg(t->config->limits.maxBody));
        return 0;
    }
    t->body.append(data, int(n));
    return n;
}

size_t PageClient::onHeader(char *, size_t size, size_t count, void *transfer)
{
    static_cast<Transfer *>(transfer)->sinceActivity.start();
    return size * count;
}

int PageClient::onProgress(void *transfer, long long, long long, long long, long long)
{
    auto *t = static_cast<Transfer *>(transfer);
    if (t->cancelRequested()) {
        t->abort(SiteError::Cancelled, QStringLiteral("interrupted"));
        return 1;
    }
    const auto stall = t->config->limits.stall.count();
    if (t->sinceActivity.elapsed() > stall) {
        t->abort(SiteError::Timeout, QStringLiteral("no data for %1 ms").arg(stall));
        return 1;
    }
    return 0;
}
