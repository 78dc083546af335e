/*
 * Tells which messages on a watched page are new, and words the alert and the watch's state.
 * markOf() records a page's newest message as a hash and a time; newSince() looks for that hash on
 * a later page and falls back to the time once the message is gone. alertLine() and
 * watchStateLine() build their text from what they are given alone, and nothing is kept between
 * calls.
 */
#include "watchnews.h"

#include "numberkey.h"

#include "readdiff.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>

namespace {

QString hashOf(const MessageEntry &message)
{
    // Messages with the same messageKey() are one and the same to a mark.
    return QString::fromLatin1(
        QCryptographicHash::hash(messageKey(message).toUtf8(), QCryptographicHash::Sha1).toHex());
}

// A mark keeps its message's time in this form, which sorts as time does;
// files of older versions kept the site's text, "2026-12-15 10:01" or with "/".
const QString kMarkTimeForm = QStringLiteral("yyyy-MM-dd HH:mm:ss");

QDateTime markTime(const QString &text)
{
    QString t = QString(text).replace(QLatin1Char('/'), QLatin1Char('-')).trimmed();
    QDateTime at = QDateTime::fromString(t, kMarkTimeForm);
    if (!at.isValid())
        at = QDateTime::fromString(t, QStringLiteral("yyyy-MM-dd HH:mm"));
    // The text names no zone: setTimeSpec() keeps the digits and calls them UTC, so "2026/12/15
    // 10:01" becomes 10:01:00 UTC. Text in neither form stays invalid, which newSince() checks
    // for.
    if (at.isValid())
        at.setTimeSpec(Qt::UTC);
    return at;
}

} // namespace

MessageMark markOf(const QList<MessageEntry> &page)
{
    if (page.isEmpty())
        return {true, {}, {}};
    const MessageEntry &newest = page.first();
    // Without a valid time the site's own text is kept, which markTime() may be unable to read.
    return {true, newest.时刻.isValid() ? newest.时刻.toString(kMarkTimeForm) : newest.时间, hashOf(newest)};
}

int newSince(const QList<MessageEntry> &page, const MessageMark &mark)
{
    if (!mark.isSet)
        return 0;
    if (mark.hash.isEmpty())
        return int(page.size()); // the page was empty
    // Newest first, so the position is the count: the mark at 0 means nothing new, at 2 two new
    // messages.
    for (int i = 0; i < page.size(); ++i)
        if (hashOf(page[i]) == mark.hash)
            return i;
    // The marked message has left the page: what is later than it is new.
    const QDateTime markedAt = markTime(mark.time);
    // With neither hash nor time to go by, nothing is called new, rather than the whole page.
    if (!markedAt.isValid())
        return 0;
    // Strictly later: a message from the marked second itself, or one without a valid time, is not
    // counted.
    return int(std::count_if(page.begin(), page.end(),
                             [&](const MessageEntry &m) { return m.时刻.isValid() && m.时刻 > markedAt; }));
}

QString alertLine(const WatchNews &news)
{
    QStringList parts{numberOf(news.number)};
    if (!news.service.isEmpty())
        parts << news.service;
    if (!news.code.isEmpty()) {
        parts << QStringLiteral("验证码 %1").arg(news.code);
    } else {
        // One plain line, whatever the message holds.
        QString text = news.text.simplified();
        // The ellipsis counts too: 81 characters become 79 and the ellipsis, while 80 stay whole.
        if (text.size() > kAlertChars)
            text = text.left(kAlertChars - 1) + QChar(0x2026);
        parts << text;
    }
    return parts.join(QStringLiteral(" · "));
}

namespace {

QString clockText(const QDateTime &at, const QDateTime &now)
{
    if (!at.isValid())
        return QStringLiteral("--:--");
    if (now.isValid() && at.date() != now.date())
        return at.toString(QStringLiteral("M月d日 HH:mm"));
    return at.toString(QStringLiteral("HH:mm"));
}

// What kept the site out of reach, short enough for a tooltip's line; the
// whole reason is in the list's tooltip of the number.
QString unreachableText(const SiteOutcome &why)
{
    switch (why.error) {
    case SiteError::Timeout:
        return QStringLiteral("超时");
    case SiteError::Certificate:
        return QStringLiteral("证书或加密连接失败");
    case SiteError::Connection:
        // A failed name lookup shares the Connection error and is told apart only by the word
        // "resolve" in the reason.
        return why.reason.contains(QLatin1String("resolve"), Qt::CaseInsensitive) ? QStringLiteral("无法解析域名")
                                                                                  : QStringLiteral("连接失败");
    case SiteError::Redirect:
        return QStringLiteral("重定向出错");
    case SiteError::TooLarge:
        return QStringLiteral("页面过大");
    default:
        return why.reason.left(40);
    }
}

} // namespace

QString watchStateLine(const WatchState &state)
{
    const QString last = state.lastRead.isValid()
        ? QStringLiteral("上次读取 %1").arg(clockText(state.lastRead, state.now))
        : QStringLiteral("尚未读取");
    // Comes before holdUp is looked at: a watch that is off shows neither a failure nor a next
    // time.
    if (state.off)
        return QStringLiteral("%1 · 检查已结束").arg(last);
    const SiteOutcome &why = state.holdUp;
    // Empty means a try is under way, which the cases below word as 正在重试. An invalid next gives
    // "--:--", not an empty text, so it is not mistaken for that.
    const QString when = state.reading && !state.paused ? QString() : clockText(state.next, state.now);
    QString held;
    switch (why.error) {
    case SiteError::None:
        return state.reading ? QStringLiteral("%1 · 正在检查收藏的号码…").arg(last)
                             : QStringLiteral("%1 · 下次检查 %2").arg(last, when);
    case SiteError::Layout:
    case SiteError::NotAPage:
        held = state.site.isEmpty() ? QStringLiteral("网站页面已改变，无法读取短信")
                                    : QStringLiteral("网站 %1 的页面已改变，无法读取短信").arg(state.site);
        break;
    case SiteError::Refused:
        held = QStringLiteral("%1要求暂停（HTTP %2），%3")
                   .arg(state.site.isEmpty() ? QStringLiteral("网站") : QStringLiteral("网站 %1 ").arg(state.site))
                   .arg(why.status)
                   .arg(when.isEmpty() ? QStringLiteral("正在重试") : when + QStringLiteral(" 继续"));
        break;
    default:
        held = QStringLiteral("无法连接网站%1（%2），%3")
                   .arg(state.site.isEmpty() ? QString() : QLatin1Char(' ') + state.site, unreachableText(why),
                        when.isEmpty() ? QStringLiteral("正在重试") : when + QStringLiteral(" 重试"));
        break;
    }
    return QStringLiteral("%1 · %2").arg(held, last);
}
