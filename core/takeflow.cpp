/*
 * Follows one number at a time from being taken to its code. take() or waitAgain() fills m_taken
 * and asks for the page, begin() turns that into m_wait once the page is shown, pageRead() looks
 * for the code in later reads, and end() clears the wait. Calls that report on a number's page do
 * nothing unless it is the number held. How a take ended goes out through tell(); m_due and dueMs
 * together decide when the wait has been too long.
 */
#include "takeflow.h"

#include "readdiff.h"
#include "services.h"
#include "smscode.h"

#include <algorithm>
#include <limits>

TakeFlow::TakeFlow(SavedNumbers &saved, const CoreClock &time, QObject *parent)
    : QObject(parent)
    , m_saved(saved)
    , m_time(time)
{
    m_due.setSingleShot(true);
    connect(&m_due, &QTimer::timeout, this, &TakeFlow::checkDue);
}

void TakeFlow::arm()
{
    m_wait->dueMs = m_time.steadyMs() + m_waitMs;
    m_due.start(m_waitMs);
}

void TakeFlow::checkDue()
{
    if (!m_wait || m_wait->state != State::Waiting || !m_wait->dueMs)
        return;
    // The timer only wakes this; the steady clock decides. A coarse QTimer may fire up to 5
    // percent early, 9 s on three minutes, and the rest is then waited out. A rest too long for an
    // int is capped and checked again.
    const qint64 left = *m_wait->dueMs - m_time.steadyMs();
    if (left > 0) {
        m_due.start(int(std::min<qint64>(left, std::numeric_limits<int>::max())));
        return;
    }
    m_wait->dueMs.reset();
    setState(State::TooLong);
}

void TakeFlow::take(const NumberEntry &entry, const QString &service)
{
    const QString wanted = serviceName(service);
    // Entered under the lower-cased key that tried() reads. It stays when the page can't be read,
    // so the chooser still gets this number as tried.
    m_tried[wanted.toLower()].insert(entry.手机号);
    m_taken = Taken{entry, wanted, false, m_time.now().toUTC()};
    emit taken(entry.手机号);
}

std::optional<NumberEntry> TakeFlow::choose(const QString &service) const
{
    return m_chooser ? m_chooser(service, tried(service)) : std::nullopt;
}

bool TakeFlow::takeBest(const QString &service)
{
    const QString wanted = serviceName(service);
    const std::optional<NumberEntry> best = choose(wanted);
    if (!best)
        return false;
    take(*best, wanted);
    return true;
}

void TakeFlow::waitAgain(const NumberEntry &entry, const QString &service)
{
    // With own set, begin() starts no clock, tell() reports nothing, and another() and refused()
    // return at once. The number is not entered in m_tried.
    m_taken = Taken{entry, serviceName(service), true, m_time.now().toUTC()};
    emit waitAsked(entry.手机号);
}

void TakeFlow::readFailed(const QString &number)
{
    if (m_taken && m_taken->entry.手机号 == number)
        m_taken.reset();
}

bool TakeFlow::begin(const QString &number)
{
    if (!m_taken || m_taken->entry.手机号 != number)
        return false;
    // A wait still under way for another number ends here.
    if (m_wait)
        tellGivenUp();
    m_wait.emplace();
    m_wait->takenUtc = m_taken->takenUtc;
    m_wait->entry = m_taken->entry;
    m_wait->service = m_taken->service;
    m_wait->own = m_taken->own;
    m_wait->startedMs = m_time.steadyMs();
    m_taken.reset();
    if (!m_wait->own)
        arm();
    emit changed();
    return true;
}

void TakeFlow::pageRead(const QString &number, const QList<MessageEntry> &page, const QList<QString> &arrived)
{
    if (!isWaiting(number))
        return;
    // After refreshFailed() the next good read gives a full m_waitMs again, not what was left of
    // it.
    Wait &wait = *m_wait;
    // The wait counts reading time: it starts again once reading does.
    if (wait.state == State::Waiting && !wait.own && !wait.dueMs)
        arm();
    // Reads after TooLong or NoOther are still searched, so a late code counts. Once one has come,
    // later ones don't replace it.
    if (wait.state == State::CodeCame)
        return;
    // The first that came, of those this read brought: oldest first.
    for (auto it = page.crbegin(); it != page.crend(); ++it) {
        if (!arrived.contains(messageKey(*it)))
            continue;
        const QString code = awaitedCode(it->内容, wait.service, it->发件人);
        if (code.isEmpty()) {
            wait.otherCode = wait.otherCode || !verificationCode(it->内容).isEmpty();
            continue;
        }
        wait.code = code;
        m_due.stop();
        wait.dueMs.reset();
        tell(TakeOutcome::CodeCame);
        setState(State::CodeCame);
        // Copied out because a slot on codeCame may end the wait, and the reference would then
        // point at nothing.
        const NumberEntry entry = wait.entry;
        const QString service = wait.service;
        emit codeCame(entry.手机号, service, code);
        // Kept once its code has come, with the service as its note.
        m_saved.saveUsedFor(
            entry.手机号, entry.状态, entry.国家, service, entry.链接,
            SavedNumbers::unlessGone(this, [this](const StoreOutcome &outcome) { emit kept(outcome); }));
        return;
    }
    checkDue();
}

void TakeFlow::refreshFailed(const QString &number)
{
    if (!isWaiting(number))
        return;
    m_due.stop();
    m_wait->dueMs.reset();
}

void TakeFlow::end(const QString &number)
{
    if (!isWaiting(number))
        return;
    m_due.stop();
    tellGivenUp();
    m_wait.reset();
}

void TakeFlow::another()
{
    if (!m_wait || m_wait->own)
        return;
    const QString number = m_wait->entry.手机号;
    const QString service = m_wait->service;
    // Asked before anything ends: with no other number the present wait stays and can still get
    // its code.
    const std::optional<NumberEntry> next = choose(service);
    if (!next) {
        setState(State::NoOther);
        return;
    }
    tellGivenUp();
    // The next is taken first: its reader waits for this one to close.
    take(*next, service);
    emit replaced(number);
}

bool TakeFlow::canRefuse() const
{
    return m_wait && !m_wait->own && m_wait->state != State::CodeCame && !m_wait->told;
}

void TakeFlow::refused()
{
    if (!canRefuse())
        return;
    const QString number = m_wait->entry.手机号;
    const QString service = m_wait->service;
    // Told first, so that tellGivenUp(), called later from begin() or end(), finds told set and
    // adds nothing.
    tell(TakeOutcome::Refused);
    m_due.stop();
    m_wait->dueMs.reset();
    // Tried already: choose() passes it over.
    const std::optional<NumberEntry> next = choose(service);
    if (!next) {
        setState(State::NoOther);
        return;
    }
    take(*next, service);
    emit replaced(number);
}

void TakeFlow::tellGivenUp()
{
    tell(m_wait->otherCode ? TakeOutcome::OtherCode : TakeOutcome::GaveUp);
}

void TakeFlow::tell(TakeOutcome outcome)
{
    Wait &wait = *m_wait;
    // Once, but a code that comes after all is told too.
    if (wait.own || (wait.told && !(outcome == TakeOutcome::CodeCame && *wait.told != TakeOutcome::CodeCame)))
        return;
    wait.told = outcome;
    KeptTake take;
    take.number = wait.entry.手机号;
    take.service = wait.service;
    take.country = wait.entry.国家;
    take.started = wait.takenUtc;
    take.ended = m_time.now().toUTC();
    take.outcome = outcome;
    // Whole seconds since begin(), including the time when reads failed: 95,400 ms gives 95.
    take.waitedS = waitedMs() / 1000;
    emit ended(take);
}

void TakeFlow::setState(State state)
{
    m_wait->state = state;
    emit changed();
}
