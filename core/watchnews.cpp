#include "watchnews.h"

#include "readdiff.h"
#include "sitetime.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>

namespace {

QString hashOf(const MessageEntry &message)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(messageKey(message).toUtf8(), QCryptographicHash::Sha1).toHex());
}

} // namespace

MessageMark markOf(const QList<MessageEntry> &page)
{
    if (page.isEmpty())
        return {true, {}, {}};
    return {true, page.first().时间, hashOf(page.first())};
}

int newSince(const QList<MessageEntry> &page, const MessageMark &mark)
{
    if (!mark.isSet)
        return 0;
    if (mark.hash.isEmpty())
        return int(page.size()); // the page was empty
    for (int i = 0; i < page.size(); ++i)
        if (hashOf(page[i]) == mark.hash)
            return i;
    // The marked message has left the page: what is later than it is new.
    const QDateTime markedAt = siteWallClock(mark.time);
    if (!markedAt.isValid())
        return 0;
    return int(std::count_if(page.begin(), page.end(), [&](const MessageEntry &m) {
        const QDateTime at = siteWallClock(m.时间);
        return at.isValid() && at > markedAt;
    }));
}

QString alertLine(const WatchNews &news)
{
    QStringList parts{news.number};
    if (!news.service.isEmpty())
        parts << news.service;
    if (!news.code.isEmpty()) {
        parts << QStringLiteral("验证码 %1").arg(news.code);
    } else {
        // One plain line, whatever the message holds.
        QString text = news.text.simplified();
        if (text.size() > kAlertChars)
            text = text.left(kAlertChars - 1) + QChar(0x2026);
        parts << text;
    }
    return parts.join(QStringLiteral(" · "));
}
