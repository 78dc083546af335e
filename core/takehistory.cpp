/*
 * Keeps the takes in one list and works out what they say of a service or a number. m_byService
 * and m_byNumber hold positions in m_takes, so whatever moves a take must rebuild both.
 * serviceFacts() goes through one service's takes in order to find its refused and brought numbers
 * and the countries to avoid; markTakes(), avoidedText() and the tooltip functions turn facts and
 * takes into the picker's text.
 */
#include "takehistory.h"

#include "countries.h"
#include "services.h"

#include <algorithm>

QSet<QString> ServiceFacts::avoidedCountries() const
{
    QSet<QString> countries;
    for (const Avoided &a : avoided)
        countries.insert(a.country);
    return countries;
}

ServiceFacts serviceFacts(const QVector<KeptTake> &takes, const QDateTime &nowUtc)
{
    ServiceFacts facts;
    // Sets, so a number refused three times counts once: kAvoidAfter asks for three different
    // numbers.
    QHash<QString, QSet<QString>> refusedIn; // lately, per country
    QSet<QString> workedIn;                  // countries whose numbers brought the code lately
    for (const KeptTake &take : takes) {
        if (facts.service.isEmpty())
            facts.service = take.service;
        // A take that ended after nowUtc, as when the clock was set back, gives a negative span
        // and counts as lately.
        const bool lately = take.ended.secsTo(nowUtc) <= kAvoidWithinS;
        switch (take.outcome) {
        case TakeOutcome::Refused:
            // The later take moves a number between refused and brought, so it is never in both.
            // This needs the takes oldest first.
            facts.refused.insert(take.number);
            facts.brought.remove(take.number);
            // One country however the sites name it.
            if (lately && !take.country.trimmed().isEmpty())
                refusedIn[countryKey(take.country)].insert(take.number);
            break;
        case TakeOutcome::CodeCame:
            facts.brought.insert(take.number);
            facts.refused.remove(take.number);
            if (lately)
                workedIn.insert(countryKey(take.country));
            break;
        case TakeOutcome::GaveUp:
        case TakeOutcome::OtherCode:
            break;
        }
    }
    // One code lately clears a country: five refused numbers and one that worked leave it out.
    for (auto it = refusedIn.cbegin(); it != refusedIn.cend(); ++it)
        if (it.value().size() >= kAvoidAfter && !workedIn.contains(it.key()))
            facts.avoided.push_back({it.key(), int(it.value().size())});
    // QHash gives no fixed order, so equal counts are sorted by country key to keep the text the
    // same from run to run.
    std::sort(facts.avoided.begin(), facts.avoided.end(),
              [](const ServiceFacts::Avoided &a, const ServiceFacts::Avoided &b) {
                  return a.numbers != b.numbers ? a.numbers > b.numbers : a.country < b.country;
              });
    return facts;
}

QString avoidedText(const ServiceFacts &facts)
{
    if (facts.avoided.isEmpty())
        return {};
    QStringList counts;
    for (const ServiceFacts::Avoided &a : facts.avoided)
        counts << QStringLiteral("%1 个%2号码").arg(a.numbers).arg(countryName(a.country));
    // Both go in by one arg() call, so a "%2" inside the service's name is not taken for a place
    // to fill.
    return QStringLiteral("%1 拒绝过 %2，优先其他国家").arg(facts.service, counts.join(QStringLiteral("、")));
}

QString outcomeText(TakeOutcome outcome)
{
    switch (outcome) {
    case TakeOutcome::CodeCame:
        return QStringLiteral("收到验证码");
    case TakeOutcome::Refused:
        return QStringLiteral("被拒绝");
    case TakeOutcome::GaveUp:
        return QStringLiteral("没等到验证码");
    case TakeOutcome::OtherCode:
        return QStringLiteral("只收到其他服务的验证码");
    }
    return {};
}

QString takeLine(const KeptTake &take, const QDateTime &nowUtc)
{
    const QString when = ageText(std::max<qint64>(0, take.ended.secsTo(nowUtc)));
    if (take.outcome != TakeOutcome::CodeCame)
        return QStringLiteral("%1 %2（%3）").arg(take.service, outcomeText(take.outcome), when);
    // Cut to whole minutes: 59 s reads as under a minute, 185 s is passed on as 180.
    const QString waited
        = take.waitedS < 60 ? QStringLiteral("不到一分钟") : QStringLiteral("等了 ") + spanText(take.waitedS / 60 * 60);
    return QStringLiteral("%1 %2（%3，%4）").arg(take.service, outcomeText(take.outcome), waited, when);
}

void markTakes(PickerView &view, const QString &number, const QVector<KeptTake> &takesOfNumber,
               const ServiceFacts &facts, const QDateTime &nowUtc)
{
    view.refused = facts.refused.contains(number);
    view.brought = !view.refused && facts.brought.contains(number);
    // The service's line goes first, then the why the row already had, then the number's takes.
    // The old why is built on, so a second call on the same view would repeat the added lines.
    QStringList lines;
    if (view.refused)
        lines << QStringLiteral("%1 拒绝过").arg(facts.service);
    else if (view.brought)
        lines << QStringLiteral("上次收到过 %1 的验证码").arg(facts.service);
    if (!view.why.isEmpty())
        lines << view.why;
    const QString tip = takesTip(takesOfNumber, nowUtc);
    if (!tip.isEmpty())
        lines << tip;
    view.why = lines.join(QLatin1Char('\n'));
}

QString takesTip(const QVector<KeptTake> &takesOfNumber, const QDateTime &nowUtc)
{
    if (takesOfNumber.isEmpty())
        return {};
    QStringList lines{QStringLiteral("用这个号码注册过：")};
    constexpr int kShown = 5;
    // With 7 takes, positions 6 down to 2 are shown, and the closing line gives the total of 7.
    for (int i = takesOfNumber.size() - 1; i >= 0 && i >= takesOfNumber.size() - kShown; --i)
        lines << takeLine(takesOfNumber[i], nowUtc);
    if (takesOfNumber.size() > kShown)
        lines << QStringLiteral("……共 %1 次").arg(takesOfNumber.size());
    return lines.join(QLatin1Char('\n'));
}

void TakeHistory::add(const KeptTake &take)
{
    m_takes.push_back(take);
    index(m_takes.size() - 1);
    emit changed();
}

void TakeHistory::setKept(const QList<KeptTake> &kept)
{
    // The kept takes go in front and shift those already here: with 100 kept, position 0 becomes
    // 100, hence the rebuilt indexes. They are added and replace nothing, so a second call with
    // the same takes would hold them twice.
    QVector<KeptTake> all = kept.toVector();
    all += m_takes;
    m_takes = std::move(all);
    m_byService.clear();
    m_byNumber.clear();
    for (int i = 0; i < m_takes.size(); ++i)
        index(i);
    emit changed();
}

void TakeHistory::index(int at)
{
    const KeptTake &take = m_takes[at];
    // Few services, many takes: each spelling's key is worked out once.
    auto key = m_keyOf.constFind(take.service);
    if (key == m_keyOf.constEnd())
        key = m_keyOf.insert(take.service, serviceKey(take.service));
    // Positions arrive in rising order, which keeps the lists for ofService() and ofNumber()
    // oldest first.
    m_byService[*key].push_back(at);
    m_byNumber[take.number].push_back(at);
}

QVector<KeptTake> TakeHistory::ofService(const QString &service) const
{
    QVector<KeptTake> takes;
    for (const int i : m_byService.value(serviceKey(service)))
        takes.push_back(m_takes[i]);
    return takes;
}

QVector<KeptTake> TakeHistory::ofNumber(const QString &number) const
{
    QVector<KeptTake> takes;
    for (const int i : m_byNumber.value(number))
        takes.push_back(m_takes[i]);
    return takes;
}
