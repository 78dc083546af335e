#include "savedwatch.h"

#include "numberkey.h"

#include "readdiff.h"
#include "services.h"
#include "siteclock.h"
#include "smscode.h"
#include "trace.h"

#include <algorithm>

ScanPatience SavedWatch::patience()
{
    ScanPatience p;
    p.maxAskedPauseMs = 60 * 60 * 1000;
    p.firstPauseMs = 30 * 1000;
    p.maxPauseMs = 30 * 60 * 1000;
    p.refusalsToStop = 0;
    p.retryUnreachable = true;
    // An outage of an hour is still one of "an hour", however late the
    // first failure came.
    p.longOutageMs = 75 * 60 * 1000;
    p.longRetryMs = kRoundMs;
    return p;
}

SavedWatch::SavedWatch(MessageSource &site, SiteJobs &jobs, SavedNumbers &saved, SiteClock &siteClock,
                       const CoreClock &time)
    : m_saved(saved)
    , m_clock(siteClock)
    , m_time(time)
    , m_scan(site, jobs, kGapMs, patience())
{
    m_scan.setClock([this] { return m_time.now(); }, [this] { return m_time.steadyMs(); });
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &SavedWatch::startRound);
    m_wake.setSingleShot(true);
    connect(&m_wake, &QTimer::timeout, this, &SavedWatch::checkNow);
    m_tellHeld.setSingleShot(true);
    m_tellHeld.setInterval(kHeldTellMs);
    connect(&m_tellHeld, &QTimer::timeout, this, [this] {
        if (!cannotRead() || m_toldHeld || m_status == Status::Off)
            return;
        m_toldHeld = true;
        trace(kTraceWatchHeld, {stateLine()});
        emit heldUp(stateLine());
    });
    connect(&m_scan, &NumberScan::numberRead, this, &SavedWatch::readNumber);
    connect(&m_scan, &NumberScan::numberFailed, this, &SavedWatch::failedNumber);
    connect(&m_scan, &NumberScan::paused, this, [this](const QDateTime &, const SiteOutcome &why, const QString &site) {
        m_pausedUntil = m_time.now().addMSecs(m_scan.pauseRemainingMs());
        setHoldUp(site, why);
        setStatus(Status::Paused);
    });
    connect(&m_scan, &NumberScan::resumed, this, [this] { setStatus(Status::Reading); });
    connect(&m_scan, &NumberScan::finished, this, [this] {
        if (m_roundRunning)
            roundOver();
    });
    connect(&m_saved, &SavedNumbers::changed, this, &SavedWatch::savedChanged);
}

SavedWatch::~SavedWatch() = default;

void SavedWatch::setTimings(int firstMs, int roundMs, int gapMs)
{
    m_firstMs = firstMs;
    m_roundMs = roundMs;
    m_scan.setGap(gapMs);
}

void SavedWatch::setPatience(const ScanPatience &patience, int wakeGraceMs, int heldTellMs)
{
    m_scan.setPatience(patience);
    m_wakeGraceMs = wakeGraceMs;
    m_tellHeld.setInterval(heldTellMs);
}

void SavedWatch::switchOff()
{
    m_switchedOff = true;
    stop();
}

void SavedWatch::start()
{
    if (m_status != Status::Off || m_switchedOff)
        return;
    m_next.start(m_firstMs);
    m_nextRound = m_time.now().addMSecs(m_firstMs);
    setStatus(Status::Waiting);
}

void SavedWatch::stop()
{
    m_next.stop();
    m_wake.stop();
    m_tellHeld.stop();
    m_roundRunning = false;
    m_scan.cancel();
    setStatus(Status::Off);
}

bool SavedWatch::canCheckNow() const
{
    if (m_status == Status::Off || m_scan.isPausedBySite())
        return false;
    // A round reading at its pace is already doing it.
    return !m_roundRunning || m_scan.isPaused();
}

void SavedWatch::checkNow()
{
    if (!canCheckNow())
        return;
    m_wake.stop();
    if (m_roundRunning) {
        m_scan.resumeNow();
        return;
    }
    m_next.stop();
    startRound();
}

void SavedWatch::wokeUp()
{
    if (m_status == Status::Off)
        return;
    // Whatever the state, once: a jump of the clock and the system's word
    // may come together.
    m_wake.start(m_wakeGraceMs);
}

void SavedWatch::startRound()
{
    m_round.clear();
    m_roundRunning = true;
    m_roundStartedMs = m_time.steadyMs();
    setStatus(Status::Reading);
    m_scan.start(toRead()); // an empty list is over at once
}

void SavedWatch::roundOver()
{
    m_roundRunning = false;
    ++m_rounds;
    m_lastRoundEnded = m_time.now();
    // On the steady clock, so that a clock set back or forward skips no
    // round and brings no burst. A round longer than the interval is
    // followed by the next at once, but at the pace of the reads; so is one
    // that could not reach the site, whose back-off has waited already.
    const qint64 delay = m_scan.unreachableInARow() > 0
        ? qint64(m_scan.gap())
        : std::max<qint64>(m_roundMs - (m_time.steadyMs() - m_roundStartedMs), m_scan.gap());
    m_next.start(int(delay));
    m_nextRound = m_lastRoundEnded.addMSecs(delay);
    setStatus(Status::Waiting);
}

QStringList SavedWatch::toRead() const
{
    QStringList numbers;
    for (const SavedNumber &n : m_saved.numbers())
        if (!m_looking.contains(n.number))
            numbers << n.number;
    return numbers;
}

void SavedWatch::savedChanged()
{
    // Before the first round, that round reads them.
    if (m_status == Status::Off || (!m_roundRunning && !m_lastRoundEnded.isValid()))
        return;
    QStringList fresh;
    for (const SavedNumber &n : m_saved.numbers())
        if (!n.seen.isSet && !m_numbers.contains(n.number) && !m_looking.contains(n.number)
            && !m_firstLooks.contains(n.number))
            fresh << n.number;
    for (const QString &number : fresh)
        m_firstLooks.insert(number);
    if (!fresh.isEmpty())
        m_scan.append(fresh);
}

void SavedWatch::lookingAt(const QString &number, bool open)
{
    if (open) {
        ++m_looking[number];
        m_scan.remove(number);
    } else if (--m_looking[number] <= 0) {
        m_looking.remove(number);
    }
}

void SavedWatch::userSaw(const QString &number, const QList<MessageEntry> &page)
{
    const SavedNumber *saved = m_saved.find(number);
    if (!saved)
        return;
    const MessageMark mark = markOf(page);
    m_told.insert(number, mark);
    if (saved->seen != mark)
        m_saved.markSeen(number, mark);
    WatchedNumber &w = m_numbers[number];
    w.state = WatchedNumber::State::Read;
    w.failure.clear();
    w.newestAt = page.isEmpty() ? QDateTime() : page.first().时刻;
    w.newCount = 0;
    w.newestCode.clear();
    w.newestService.clear();
    w.newestNewAt = QDateTime();
    emit numberChanged(number);
}

const WatchedNumber *SavedWatch::watched(const QString &number) const
{
    const auto at = m_numbers.constFind(number);
    return at == m_numbers.constEnd() ? nullptr : &*at;
}

void SavedWatch::readNumber(const QString &number, const QList<MessageEntry> &page, const QDateTime &answeredUtc)
{
    m_firstLooks.remove(number);
    m_clock.learn(number, answeredUtc, page);
    ++m_reads;
    m_lastRead = m_time.now();
    setHoldUp(siteOf(number), {});
    emit pageRead(number, page);
    const SavedNumber *saved = m_saved.find(number);
    if (!saved)
        return; // removed meanwhile
    if (m_looking.contains(number)) {
        userSaw(number, page);
        return;
    }
    WatchedNumber &w = m_numbers[number];
    w.state = WatchedNumber::State::Read;
    w.failure.clear();
    w.newestAt = page.isEmpty() ? QDateTime() : page.first().时刻;
    if (!saved->seen.isSet) {
        // Read for the first time: what is there now counts as seen.
        m_saved.markSeen(number, markOf(page));
        m_told.insert(number, markOf(page));
        w.newCount = 0;
        emit numberChanged(number);
        return;
    }
    w.newCount = newSince(page, saved->seen);
    w.newestCode = w.newCount ? verificationCode(page.first().内容) : QString();
    w.newestService = w.newCount ? messageService(page.first().内容, page.first().发件人) : QString();
    w.newestNewAt = w.newCount ? page.first().时刻 : QDateTime();
    // Told of once: what came after what was seen and after what was told.
    int untold = w.newCount;
    if (saved->alerted.isSet)
        untold = std::min(untold, newSince(page, saved->alerted));
    if (m_told.contains(number))
        untold = std::min(untold, newSince(page, m_told.value(number)));
    if (untold > 0) {
        const MessageMark mark = markOf(page);
        m_told.insert(number, mark);
        m_saved.markAlerted(number, mark);
        const WatchNews news{number, w.newestService, w.newestCode, page.first().内容};
        m_round.erase(
            std::remove_if(m_round.begin(), m_round.end(), [&](const WatchNews &n) { return n.number == number; }),
            m_round.end());
        m_round << news;
        trace(kTraceWatchNews, {number, QString::number(untold)});
        emit this->news(m_round);
    }
    emit numberChanged(number);
}

void SavedWatch::failedNumber(const QString &number, const SiteOutcome &outcome)
{
    m_firstLooks.remove(number);
    WatchedNumber &w = m_numbers[number];
    w.state = WatchedNumber::State::Failed;
    w.failure = outcome.reason;
    // One page the site does not have in its usual form may be that page's
    // trouble; it holds the watch up until a page is read again.
    if (outcome.error != SiteError::Cancelled)
        setHoldUp(siteOf(number), outcome);
    emit numberChanged(number);
}

void SavedWatch::setStatus(Status status)
{
    m_status = status;
    emit statusChanged();
}

void SavedWatch::setHoldUp(const QString &site, const SiteOutcome &outcome)
{
    if (outcome.ok()) {
        m_holdUps.erase(site);
    } else {
        SiteOutcome named = outcome;
        if (!site.isEmpty())
            named.reason = QStringLiteral("网站 %1：%2").arg(m_siteName ? m_siteName(site) : site, outcome.reason);
        m_holdUps[site] = named;
    }
    const SiteOutcome why = m_holdUps.empty() ? SiteOutcome() : m_holdUps.begin()->second;
    const QString at = m_holdUps.empty() ? QString() : m_holdUps.begin()->first;
    m_holdUpSite = at.isEmpty() ? QString() : m_siteName ? m_siteName(at) : at;
    if (why.ok()) {
        m_tellHeld.stop();
        m_toldHeld = false;
    } else if (!m_tellHeld.isActive() && !m_toldHeld && m_holdUp.ok()) {
        m_tellHeld.start();
    }
    m_holdUp = why;
    // The state line tells the last read too.
    emit statusChanged();
}

QString SavedWatch::stateLine() const
{
    WatchState state;
    state.off = m_status == Status::Off;
    state.reading = m_status == Status::Reading;
    state.paused = m_status == Status::Paused;
    state.lastRead = m_lastRead;
    state.next = m_status == Status::Paused ? m_pausedUntil : m_nextRound;
    state.now = m_time.now();
    state.holdUp = m_holdUp;
    state.site = m_holdUpSite;
    return watchStateLine(state);
}
