/*
 * Tries a site profile against the live site and reports in plain lines whether it can be read.
 * The check runs straight down: load the profile, read the first listing page, take its first
 * number, read that number's message page, then judge. The lines of the report and the pointers of
 * expressions that found nothing gather along the way, and every exit goes through one closure
 * that turns them into the result. The job at the end runs the same blocking check on a thread of
 * its own.
 */
#include "sitecheck.h"

#include "pageclient.h"
#include "siterequests.h"

#include <QStringList>

namespace {

// A count of zero is normal for some expressions. One ending in /skip gets neither the mark nor a
// place in empty; one ending in /foreign is marked in its line but not put in empty, so no verdict
// names it.
void addFindings(QStringList &lines, const QList<ExpressionFinding> &findings, QStringList &empty)
{
    for (const ExpressionFinding &f : findings) {
        QString line = QStringLiteral("  %1  找到 %2").arg(f.pointer, -18).arg(f.found);
        if (!f.first.isEmpty())
            line += QStringLiteral("：") + f.first.join(QStringLiteral(" | "));
        else if (f.found == 0 && !f.pointer.endsWith(QLatin1String("/skip")))
            line += QStringLiteral("  ← 什么也没找到");
        lines << line;
        if (f.found == 0 && !f.pointer.endsWith(QLatin1String("/skip"))
            && !f.pointer.endsWith(QLatin1String("/foreign")))
            empty << f.pointer;
    }
}

QString answerLine(const QString &what, const QByteArray &url, const PageResult &page)
{
    // ok() says that an answer came, not that it was a good one: a 403 takes the line below as
    // "HTTP 403" and fails later, in listingFrom() or messagesFrom().
    if (!page.ok())
        return QStringLiteral("%1 %2：%3").arg(what, QString::fromUtf8(url), page.outcome.reason);
    return QStringLiteral("%1 %2：HTTP %3").arg(what, QString::fromUtf8(url)).arg(page.status);
}

} // namespace

SiteCheck checkSite(const QByteArray &json, const QString &path, const SiteConfig &builtIn)
{
    SiteCheck out;
    QStringList lines;
    QStringList empty;
    // Captures by reference, so it reports what lines and empty hold when it is called. A failing
    // reason also names the expressions that found nothing, unless it already says so itself.
    const auto verdict = [&](bool readable, QString why) {
        if (!readable && !empty.isEmpty() && !why.contains(QStringLiteral("什么也没找到")))
            why += QStringLiteral("（%1 什么也没找到）").arg(empty.join(QStringLiteral("、")));
        lines << (readable ? QStringLiteral("结论：能读。%1").arg(why) : QStringLiteral("结论：不能读：%1").arg(why));
        out.readable = readable;
        out.report = lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
        return out;
    };
    const LoadedProfile loaded = loadSiteProfile(json);
    if (!loaded.ok()) {
        lines << QStringLiteral("配置文件：%1").arg(path);
        return verdict(false,
                       QStringLiteral("配置文件未采用：%1：%2")
                           .arg(loaded.refusal.pointer.isEmpty() ? QStringLiteral("整个文件") : loaded.refusal.pointer,
                                loaded.refusal.reason));
    }
    const SiteProfile &profile = *loaded.profile;
    lines << QStringLiteral("配置文件：%1（%2，%3）").arg(path, profile.name, QString::fromUtf8(profile.address));

    SiteConfig config = builtIn;
    config.baseUrl = profile.address;
    config.profile = loaded.profile;
    // An empty directory means that a page the check cannot read is not kept on disk.
    config.keptPagesDir.clear();
    // One standing in for the built-in site keeps the built-in trust.
    if (profile.address != builtIn.baseUrl)
        config.caPem = profile.caPem;
    PageClient client(config);

    const QByteArray listingUrl = listingPageUrl(config, 0);
    const PageResult listingPage = client.get(listingUrl);
    lines << answerLine(QStringLiteral("号码列表页"), listingUrl, listingPage);
    // Read as the first page, so a 404 here is a failure and not an empty list.
    const Extracted<NumberEntry> numbers = listingFrom(client, listingPage, true);
    if (listingPage.ok())
        addFindings(lines, explainListing(listingPage.body, listingPage.charset, profile).entries, empty);
    if (!numbers.ok())
        return verdict(false, numbers.outcome.reason);
    if (numbers.entries.isEmpty() || numbers.entries.first().手机号.isEmpty())
        return verdict(false,
                       QStringLiteral("第一页没有读出号码（%1 什么也没找到）").arg(empty.join(QStringLiteral("、"))));

    const QString number = numbers.entries.first().手机号;
    const QByteArray messageUrl = messagePageUrl(config, number);
    const PageResult messagePage = client.get(messageUrl);
    lines << answerLine(QStringLiteral("短信页"), messageUrl, messagePage);
    const Extracted<MessageEntry> messages = messagesFrom(client, messagePage);
    // Kept apart from the listing's, then merged before the next verdict so that a failure can
    // name both.
    QStringList emptyOnMessages;
    if (messagePage.ok())
        addFindings(lines, explainMessages(messagePage.body, messagePage.charset, profile, messages.answeredAt).entries,
                    emptyOnMessages);
    empty += emptyOnMessages;
    if (!messages.ok())
        return verdict(false, messages.outcome.reason);
    const QString counted = QStringLiteral("第一页 %1 个号码，%2 的短信 %3 条")
                                .arg(numbers.entries.size())
                                .arg(number)
                                .arg(messages.entries.size());
    // Must come before the test of /messages/text, which finds nothing on a page without messages
    // and would fail the profile for it.
    if (messages.entries.isEmpty())
        return verdict(true, counted + QStringLiteral("（没有短信，时间未能检查）"));
    if (profile.messages.time.isSet()) {
        for (const MessageEntry &m : messages.entries)
            if (!m.时刻.isValid())
                return verdict(false, QStringLiteral("短信时间“%1”不是 /time 说的格式").arg(m.时间));
    }
    if (emptyOnMessages.contains(QStringLiteral("/messages/text")))
        return verdict(false, QStringLiteral("/messages/text 什么也没找到"));
    QString note;
    if (!empty.isEmpty())
        note = QStringLiteral("（%1 什么也没找到）").arg(empty.join(QStringLiteral("、")));
    return verdict(true, counted + note);
}

ProfileCheck::ProfileCheck(const QByteArray &json, const QString &path, const SiteConfig &builtIn)
    : SiteJob(builtIn, nullptr, [this, json, path, builtIn](JobContext &job) {
        const SiteCheck check = checkSite(json, path, builtIn);
        // Handed over before the work returns, so m_check is set on the owner's thread by the time
        // ended() comes. The outcome is a default one even for an unreadable site: the verdict is
        // in check().
        job.handOver([this, check] { m_check = check; });
        return SiteOutcome{};
    })
{
}
