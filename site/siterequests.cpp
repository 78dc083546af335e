#include "siterequests.h"

#include "keptpage.h"
#include "pageclient.h"
#include "trace.h"

#include <QUrl>

#include <algorithm>
#include <limits>

namespace {

QByteArray listingUrl(const QByteArray &baseUrl, const SiteProfile &profile, int page)
{
    return baseUrl
        + profile.listing.url.toUtf8().replace("{page}", QByteArray::number(profile.listing.firstPage + page));
}

QByteArray messageUrl(const QByteArray &baseUrl, const SiteProfile &profile, const QString &number)
{
    // The number is site text: one path segment, so "/", "?", "#" and "%" in it
    // cannot reach another resource. Sub-delimiters such as "+" stay literal.
    // {digits}: the number's digits alone, for sites whose addresses drop the "+".
    QString digits;
    for (const QChar c : number)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits += c;
    return baseUrl
        + profile.messages.url.toUtf8()
              .replace("{number}", QUrl::toPercentEncoding(number, "!$&'()*+,;="))
              .replace("{digits}", digits.toLatin1());
}

} // namespace

QByteArray listingPageUrl(const SiteConfig &config, int page)
{
    return listingUrl(config.baseUrl, *config.profile, page);
}

QByteArray messagePageUrl(const SiteConfig &config, const QString &number, const QString &link)
{
    if (!config.profile->messages.fromLink)
        return messageUrl(config.baseUrl, *config.profile, number);
    if (link.trimmed().isEmpty())
        return {};
    // The link is site text: only a page on the site itself is asked for.
    const QUrl page = QUrl(QString::fromUtf8(config.baseUrl) + QLatin1Char('/')).resolved(QUrl(link.trimmed()));
    if (!linkStaysOnSite(config.baseUrl, page))
        return {};
    return page.toEncoded();
}

QByteArray listingPageUrl(const QByteArray &baseUrl, int page)
{
    return listingUrl(baseUrl, *builtInProfile(), page);
}

QByteArray messagePageUrl(const QByteArray &baseUrl, const QString &number)
{
    return messageUrl(baseUrl, *builtInProfile(), number);
}

int listingPages(const SiteProfile &profile, int count)
{
    if (profile.listing.lastPage < 0)
        return count;
    return std::max(0, std::min(count, profile.listing.lastPage - profile.listing.firstPage + 1));
}

namespace {

// Forbidden, too many requests and server errors: the site turns us away,
// where a 404 is how it answers for a page past its last.
bool refuses(long status)
{
    return status == 403 || status == 429 || (status >= 500 && status <= 599);
}

QString standardPhrase(long status)
{
    switch (status) {
    case 403:
        return QStringLiteral("Forbidden");
    case 404:
        return QStringLiteral("Not Found");
    case 410:
        return QStringLiteral("Gone");
    case 429:
        return QStringLiteral("Too Many Requests");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 502:
        return QStringLiteral("Bad Gateway");
    case 503:
        return QStringLiteral("Service Unavailable");
    case 504:
        return QStringLiteral("Gateway Timeout");
    default:
        return {};
    }
}

// The answer's status as the details show it.
QString statusText(const PageResult &page)
{
    QString phrase = QString::fromUtf8(page.reasonPhrase);
    if (phrase.isEmpty())
        phrase = standardPhrase(page.status);
    QString text = QStringLiteral("HTTP %1").arg(page.status);
    if (!phrase.isEmpty())
        text += QLatin1Char(' ') + phrase;
    if (!page.retryAfter.isEmpty())
        text += QStringLiteral(" (Retry-After: %1)").arg(QString::fromUtf8(page.retryAfter));
    if (page.finalUrl != page.outcome.url)
        text += QStringLiteral(" (at %1)").arg(QString::fromUtf8(page.finalUrl));
    return text;
}

// Any other 4xx is the site saying it has no such page (past the last
// listing page, a number it no longer lists): no entries, and no failure.
bool hasNoSuchPage(long status)
{
    // Leaving out refuses() keeps a 403 or 429 from passing for an empty page.
    return status >= 400 && status <= 499 && !refuses(status);
}

// mustExist: a page the site always has (its first listing page), so that
// "no such page" there means no site at this address, not an empty list.
template <typename T, typename Parse>
Extracted<T> extractFrom(const PageResult &page, Parse parse, const SiteConfig &config, PageKind kind, bool mustExist,
                         bool first = true)
{
    Extracted<T> out;
    if (page.ok() && refuses(page.status)) {
        out.outcome = {SiteError::Refused, statusText(page), {}};
    } else if (page.ok() && mustExist && hasNoSuchPage(page.status)) {
        out.outcome
            = {SiteError::Missing,
               (first ? QStringLiteral("网站没有第一页号码列表：%1") : QStringLiteral("网站没有这一页号码列表：%1"))
                   .arg(statusText(page)),
               {}};
    } else if (page.ok() && !hasNoSuchPage(page.status)) {
        out = parse(page);
        if (out.outcome.error == SiteError::Layout) {
            const QString kept = keepUnreadablePage(config.keptPagesDir, kind, page.body);
            if (!kept.isEmpty())
                out.outcome.reason += QStringLiteral("；页面已保存到 %1").arg(kept);
            if (!config.mendHint.isEmpty())
                out.outcome.reason += QStringLiteral("。") + config.mendHint;
        }
    } else if (!page.ok()) {
        out.outcome = page.outcome;
    }
    out.outcome.url = page.outcome.url;
    out.outcome.status = page.status;
    out.answeredAt = QDateTime::fromString(QString::fromLatin1(page.date), Qt::RFC2822Date);
    out.outcome.retryAfterS = retryAfterSeconds(page.retryAfter, out.answeredAt, QDateTime::currentDateTimeUtc());
    return out;
}

} // namespace

int retryAfterSeconds(const QByteArray &value, const QDateTime &answeredUtc, const QDateTime &nowUtc)
{
    const QByteArray text = value.trimmed();
    if (text.isEmpty())
        return -1;
    bool number = false;
    const qint64 seconds = text.toLongLong(&number);
    // "-5" gives -1 and "99999999999" is capped at 2147483647. Digits too many for 64 bits fail
    // the conversion and go on to the date reading.
    if (number)
        return seconds < 0 ? -1 : int(std::min<qint64>(seconds, std::numeric_limits<int>::max()));
    const QDateTime at = QDateTime::fromString(QString::fromLatin1(text), Qt::RFC2822Date);
    if (!at.isValid())
        return -1;
    // Against the site's own clock where it gave one: ours may be off.
    const QDateTime from = answeredUtc.isValid() ? answeredUtc : nowUtc;
    // With an answer dated 12:00:00, a date of 12:02:00 gives 120 whatever our clock says; one
    // already past gives 0, not the -1 that means no usable value.
    return int(std::clamp<qint64>(from.secsTo(at), 0, std::numeric_limits<int>::max()));
}

void startListing(PageClient &client, const QByteArray &url)
{
    trace(kTracePageRequest, {QString::fromUtf8(url)});
    client.start(url);
}

PageResult finishPage(PageClient &client)
{
    PageResult page = client.finish();
    if (page.finalUrl != page.outcome.url)
        trace(kTraceRedirected, {QString::fromUtf8(page.outcome.url), QString::fromUtf8(page.finalUrl)});
    return page;
}

Extracted<NumberEntry> listingFrom(const PageClient &client, const PageResult &page, bool first)
{
    const SiteProfile &profile = *client.config().profile;
    // A site that answers past its last page with an empty one has no "no
    // such page": a 4xx anywhere means its pages are gone.
    return extractFrom<NumberEntry>(
        page, [&profile](const PageResult &p) { return parseListing(p.body, p.charset, profile); }, client.config(),
        PageKind::Listing, first || profile.listing.emptyPageAfterLast, first);
}

bool siteStillWelcomes(const PageClient &client, const PageResult &page)
{
    // A failed request also ends the asking. The same refuses() is applied to answers already in
    // behind this page, so a 429 there counts before that page is finished.
    return page.ok() && !refuses(page.status) && !client.answeredAhead(refuses);
}

Extracted<NumberEntry> get_listing(PageClient &client, const QByteArray &url, bool first)
{
    startListing(client, url);
    return listingFrom(client, finishPage(client), first);
}

Extracted<MessageEntry> get_content(PageClient &client, const QByteArray &url)
{
    trace(kTraceMessageRequest, {QString::fromUtf8(url)});
    client.start(url);
    return messagesFrom(client, finishPage(client));
}

Extracted<MessageEntry> messagesFrom(const PageClient &client, const PageResult &page)
{
    const SiteProfile &profile = *client.config().profile;
    return extractFrom<MessageEntry>(
        page,
        [&profile](const PageResult &p) {
            return parseMessages(p.body, p.charset, profile,
                                 QDateTime::fromString(QString::fromLatin1(p.date), Qt::RFC2822Date));
        },
        client.config(), PageKind::Messages, false);
}
