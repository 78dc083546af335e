#include "pickersession.h"

#include "coreclock.h"
#include "countries.h"
#include "numberkey.h"
#include "numberlist.h"
#include "siteclock.h"
#include "sitetime.h"
#include "takeflow.h"
#include "trace.h"

#include <limits>
#include <utility>

namespace {

// Ages are shown to the minute, from a clock read every second: none is
// short by more than that.
constexpr int kAgeTickMs = 1000;

bool isAlive(const PickerView &view)
{
    return view.lastDay > 0;
}

} // namespace

int bestRow(const std::vector<PickerRow> &rows, const QString &service, const QSet<QString> &tried,
            const QString &country, const TakeHistory *history, const QDateTime &nowUtc,
            std::optional<int> siteOffsetMinutes)
{
    return bestRow(rows, service, tried, country, history, nowUtc,
                   [siteOffsetMinutes](const QString &) { return siteOffsetMinutes; });
}

int bestRow(const std::vector<PickerRow> &rows, const QString &service, const QSet<QString> &tried,
            const QString &country, const TakeHistory *history, const QDateTime &nowUtc,
            const std::function<std::optional<int>(const QString &)> &offsetOf)
{
    const ServiceFacts facts = history ? history->factsFor(service, nowUtc) : ServiceFacts();
    QVector<PickerChoice> choices;
    choices.reserve(int(rows.size()));
    for (const PickerRow &row : rows) {
        PickerView view = viewOf(row, nowUtc, offsetOf(row.entry.手机号), service);
        markTakes(view, row.entry.手机号, {}, facts, nowUtc);
        choices.push_back({std::move(view), row.country, tried.contains(row.entry.手机号)});
    }
    return bestChoice(choices, country, facts.avoidedCountries());
}

PickerSession::PickerSession(const NumberList &numbers, MessageSource &site, SiteJobs &jobs, const SiteClock &clock,
                             const CoreClock &time, const TakeHistory &history, TakeFlow &take, QObject *parent)
    : QObject(parent)
    , m_numbers(numbers)
    , m_scan(site, jobs)
    , m_clock(clock)
    , m_history(history)
    , m_take(take)
    , m_offsetKnown(clock.offset().has_value())
{
    m_scan.setClock([&time] { return time.now(); }, [&time] { return time.steadyMs(); });
    m_startScan.setSingleShot(true);
    m_startScan.setInterval(0);
    connect(&m_startScan, &QTimer::timeout, this, [this] {
        QStringList numbers;
        for (const PickerRow &row : m_rows)
            numbers << row.entry.手机号;
        m_scan.start(numbers);
        readCountryFirst();
    });
    connect(&m_scan, &NumberScan::numberRead, this, &PickerSession::numberRead);
    connect(&m_scan, &NumberScan::numberFailed, this, &PickerSession::numberFailed);
    connect(&m_scan, &NumberScan::paused, this, [this](const QDateTime &until, const SiteOutcome &why) {
        setNote(
            QStringLiteral("网站要求放慢，%1 继续（%2）").arg(until.toString(QStringLiteral("HH:mm:ss")), why.reason));
    });
    connect(&m_scan, &NumberScan::resumed, this, [this] { setNote({}); });
    connect(&m_scan, &NumberScan::stopped, this,
            [this](const SiteOutcome &why) { setNote(QStringLiteral("已停止：%1").arg(why.reason)); });
    connect(&m_scan, &NumberScan::finished, this, [this] {
        m_note.clear();
        updateChoice();
        emit statusChanged();
    });
    // Until the zone is known no row has an age to keep in order; a better
    // bound moves every age alike.
    connect(&m_clock, &SiteClock::offsetChanged, this, [this] {
        updateAll(std::exchange(m_offsetKnown, true));
        updateChoice();
        emit statusChanged();
    });
    // A take ended, or a number was taken: the facts and the choice may move.
    connect(&m_history, &TakeHistory::changed, this, [this] {
        m_facts = m_history.factsFor(m_wanted, m_clock.nowUtc());
        updateAll(false);
        updateChoice();
        emit statusChanged();
    });
    connect(&m_take, &TakeFlow::taken, this, &PickerSession::updateChoice);
    m_ages.setInterval(kAgeTickMs);
    connect(&m_ages, &QTimer::timeout, this, &PickerSession::tick);
}

void PickerSession::start()
{
    setNumbers(m_numbers.entries());
    m_ages.start();
    // The reads' threads start once the rows are shown: their start and
    // their handshakes would share the turn that shows them.
    m_startScan.start();
    emit statusChanged();
}

void PickerSession::setNumbers(const QList<NumberEntry> &entries)
{
    m_startScan.stop();
    m_scan.cancel();
    emit aboutToReset();
    m_rows.clear();
    m_views.clear();
    m_rowOf.clear();
    m_orderAge.clear();
    m_dueMs.clear();
    m_ref = m_clock.nowUtc();
    m_checked = 0;
    m_alive = 0;
    m_choice = -1;
    m_note.clear();
    for (const NumberEntry &entry : entries) {
        if (m_rowOf.contains(entry.手机号))
            continue;
        m_rowOf.insert(entry.手机号, int(m_rows.size()));
        PickerRow row;
        row.entry = entry;
        row.country = countryKey(entry.国家);
        m_views.push_back(viewNow(row, m_ref));
        m_rows.push_back(std::move(row));
        m_orderAge.push_back(std::numeric_limits<qint64>::max());
        m_dueMs.push_back(std::numeric_limits<qint64>::max());
    }
    emit reset();
}

void PickerSession::rowRead(const QString &number, const std::function<void(PickerRow &)> &change)
{
    const auto it = m_rowOf.constFind(number);
    if (it == m_rowOf.constEnd())
        return;
    PickerRow &row = m_rows[size_t(*it)];
    m_checked += row.state == PickerRow::State::Checking;
    change(row);
    update(*it);
    updateChoice();
    emit statusChanged();
}

void PickerSession::numberRead(const QString &number, const QList<MessageEntry> &page)
{
    rowRead(number, [&page](PickerRow &row) { row.read(page); });
}

void PickerSession::numberFailed(const QString &number, const SiteOutcome &outcome)
{
    rowRead(number, [&outcome](PickerRow &row) {
        row.state = PickerRow::State::Failed;
        row.failure = outcome.reason;
    });
}

void PickerSession::readCountryFirst()
{
    // The chosen country's numbers are read first.
    if (m_country.isEmpty())
        return;
    QStringList first;
    for (const PickerRow &row : m_rows)
        if (row.country == m_country)
            first << row.entry.手机号;
    m_scan.putFirst(first);
}

void PickerSession::stop()
{
    m_startScan.stop();
    m_scan.cancel();
    // Nothing shown moves: the program in the tray stays idle.
    m_ages.stop();
    emit statusChanged();
}

void PickerSession::setWanted(const QString &wanted)
{
    if (wanted == m_wanted)
        return;
    m_wanted = wanted;
    m_facts = m_history.factsFor(wanted, m_clock.nowUtc());
    updateAll(false);
    updateChoice();
    emit statusChanged();
}

void PickerSession::setCountry(const QString &country)
{
    if (country != m_country) {
        m_country = country;
        emit countryChanged();
    }
    updateChoice();
    readCountryFirst();
    emit statusChanged();
}

QStringList PickerSession::countries() const
{
    QStringList out;
    for (const PickerRow &row : m_rows)
        if (!row.country.isEmpty() && !out.contains(row.country))
            out << row.country;
    return out;
}

PickerView PickerSession::viewNow(const PickerRow &row, const QDateTime &nowUtc) const
{
    PickerView view = viewOf(row, nowUtc, m_clock.offset(row.entry.手机号), m_wanted);
    markTakes(view, row.entry.手机号, m_history.ofNumber(row.entry.手机号), m_facts, nowUtc);
    return view;
}

qint64 PickerSession::ageAt(int row, const QDateTime &nowUtc) const
{
    const PickerRow &r = m_rows[size_t(row)];
    const std::optional<int> offset = m_clock.offset(r.entry.手机号);
    if (r.state != PickerRow::State::Read || r.messages.isEmpty() || !r.messages.first().at.isValid() || !offset)
        return std::numeric_limits<qint64>::max();
    return r.messages.first().at.secsTo(siteNowAt(nowUtc, *offset));
}

void PickerSession::tick()
{
    const qint64 now = m_clock.nowUtc().toMSecsSinceEpoch();
    bool moved = false;
    for (int row = 0; row < int(m_rows.size()); ++row) {
        if (m_dueMs[size_t(row)] <= now) {
            update(row, true);
            moved = true;
        }
    }
    if (moved) {
        updateChoice();
        emit statusChanged();
    }
}

void PickerSession::updateAll(bool tick)
{
    for (int row = 0; row < int(m_rows.size()); ++row)
        update(row, tick);
}

void PickerSession::update(int row, bool tick)
{
    // The clock as it is now, not as it was at the last tick.
    const QDateTime now = m_clock.nowUtc();
    const PickerRow &r = m_rows[size_t(row)];
    PickerView view = viewNow(r, now);
    const std::optional<qint64> change = secondsUntilChange(r, now, m_clock.offset(r.entry.手机号), m_wanted);
    m_dueMs[size_t(row)] = change ? now.toMSecsSinceEpoch() + *change * 1000 : std::numeric_limits<qint64>::max();
    const qint64 orderAge = ageAt(row, m_ref);
    PickerView &old = m_views[size_t(row)];
    m_alive += int(isAlive(view)) - int(isAlive(old));
    const bool moves = view.usedByWanted != old.usedByWanted || view.refused != old.refused
        || view.brought != old.brought || view.rank != old.rank || (!tick && orderAge != m_orderAge[size_t(row)]);
    m_orderAge[size_t(row)] = orderAge;
    Changes changes;
    if (moves || view.why != old.why) // the tooltip is every cell's
        changes |= Whole;
    if (view.latest != old.latest)
        changes |= LatestText;
    if (view.lastDay != old.lastDay)
        changes |= LastDayText;
    if (view.services != old.services)
        changes |= ServicesText;
    old = std::move(view);
    if (changes)
        emit rowChanged(row, changes);
}

std::optional<NumberEntry> PickerSession::best(const QString &service, const QSet<QString> &tried) const
{
    // Every row weighed at one instant.
    const int best = bestRow(m_rows, service, tried, m_country, &m_history, m_clock.nowUtc(),
                             [this](const QString &number) { return m_clock.offset(number); });
    if (best < 0)
        return std::nullopt;
    return m_rows[size_t(best)].entry;
}

void PickerSession::updateChoice()
{
    const QString wanted = m_wanted.trimmed();
    int choice = -1;
    // The very choice the take flow makes: the bold row is the number taken.
    if (!wanted.isEmpty()) {
        const std::optional<NumberEntry> chosen = best(wanted, m_take.tried(wanted));
        choice = chosen ? rowOf(chosen->手机号) : -1;
    }
    if (choice == m_choice)
        return;
    const int before = std::exchange(m_choice, choice);
    if (choice >= 0)
        trace(kTraceChoice, {m_rows[size_t(choice)].entry.手机号, wanted});
    emit choiceChanged(before, choice);
}

bool PickerSession::takeChoice()
{
    if (m_choice < 0)
        return false;
    return m_take.takeBest(m_wanted);
}

void PickerSession::setNote(const QString &note)
{
    m_note = note;
    emit statusChanged();
}

QString PickerSession::choiceTip() const
{
    const QString wanted = m_wanted.trimmed();
    if (m_choice >= 0)
        return QStringLiteral("复制 %1，并等待 %2 的验证码")
            .arg(numberOf(m_rows[size_t(m_choice)].entry.手机号), wanted);
    if (wanted.isEmpty())
        return QStringLiteral("先填写要注册的服务");
    if (isRunning())
        return QStringLiteral("检查中…");
    // Numbers with messages, none of whose times could be placed on the site's clock.
    bool withMessages = false;
    bool ageKnown = false;
    for (const PickerView &view : m_views) {
        if (view.rank != PickerRank::Alive)
            continue;
        withMessages = true;
        ageKnown = ageKnown || view.newestAgeS < std::numeric_limits<qint64>::max();
    }
    if (withMessages && !ageKnown)
        return QStringLiteral("网站的短信时间无法换算，看不出哪个号码%1内收过短信").arg(spanText(kAliveS));
    return QStringLiteral("没有%1内收过短信、且未被 %2 用过的号码").arg(spanText(kAliveS), wanted);
}

QString PickerSession::statusLine() const
{
    QString line
        = QStringLiteral("已检查 %1/%2 · 24 小时内有短信 %3 个").arg(m_checked).arg(int(m_rows.size())).arg(m_alive);
    if (m_choice >= 0) {
        const PickerView &view = m_views[size_t(m_choice)];
        line += QStringLiteral(" · 推荐 %1 · %2有短信 · 24 小时 %3 条")
                    .arg(numberOf(m_rows[size_t(m_choice)].entry.手机号), view.latest, lastDayText(view));
        if (view.brought)
            line += QStringLiteral(" · 上次收到过 %1 的验证码").arg(m_facts.service);
    }
    // Why another country comes first.
    const QString avoided = m_wanted.trimmed().isEmpty() ? QString() : avoidedText(m_facts);
    if (!avoided.isEmpty())
        line += QStringLiteral(" · ") + avoided;
    if (!m_note.isEmpty())
        line += QStringLiteral(" · ") + m_note;
    return line;
}
