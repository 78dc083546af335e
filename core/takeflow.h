#pragma once

#include "coreclock.h"
#include "entries.h"
#include "savednumbers.h"
#include "services.h"
#include "takes.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <functional>
#include <optional>

// "用这个号码", from the number taken to its code: the service, the numbers
// tried for it during this run, the number taken while its page is on its
// way, and the wait for the service's code once its reader shows it: three
// minutes of reading (paused while the site makes reads fail), then another
// number is offered. The code that comes is told once, and the number is kept
// with the service as its note. The core runs it on the pages it reads for
// the open reader; the reader only shows it and turns clicks into its calls.
class TakeFlow : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTryAnotherMs = 3 * 60 * 1000;
    // Waiting for the code; waited too long, another offered; another asked
    // for, none there; the code came.
    enum class State { Waiting, TooLong, NoOther, CodeCame };

    // saved and time outlive the flow; the wait is measured on time's steady clock.
    explicit TakeFlow(SavedNumbers &saved, const CoreClock &time = CoreClock::system(), QObject *parent = nullptr);

    // For tests: how much reading goes by before another is offered.
    void setWaitMs(int ms) { m_waitMs = ms; }
    // Gives the best number for a service among those not tried for it, or
    // none; set by whoever weighs the numbers (the core's check).
    using Chooser = std::function<std::optional<NumberEntry>(const QString &service, const QSet<QString> &tried)>;
    void setChooser(Chooser chooser) { m_chooser = std::move(chooser); }

    // The numbers taken for service during this run.
    QSet<QString> tried(const QString &service) const { return m_tried.value(serviceName(service).toLower()); }

    // Takes entry for service: tried for it from now on; taken() asks for
    // its page to be read.
    void take(const NumberEntry &entry, const QString &service);
    // Takes the chooser's best for service; false when none qualifies.
    bool takeBest(const QString &service);
    // The user's own number waits for service's code again (a re-login):
    // its page is read (waitAsked), and its reader waits as for a number
    // taken, with no other number to offer and no end to the wait.
    void waitAgain(const NumberEntry &entry, const QString &service);
    // The read of number's page failed: a number taken waits no more.
    void readFailed(const QString &number);
    // number's page is shown, as first read: when it is the number taken,
    // the wait begins, and true. What is there already is not the code.
    bool begin(const QString &number);
    // A later read of number's page, with the keys of the messages that came
    // since the one before (messageKey); and a read that failed.
    void pageRead(const QString &number, const QList<MessageEntry> &page, const QList<QString> &arrived);
    void refreshFailed(const QString &number);
    // number's reader has closed: its wait ends.
    void end(const QString &number);
    // "换一个号码": the next best is taken, or the wait goes on (NoOther).
    void another();
    // "被拒绝": the service refused the number; that is kept, and the next
    // best is taken at once, or the wait shows NoOther.
    void refused();
    // Whether the number waited for can be told refused: a number taken,
    // its code not come, not told so already.
    bool canRefuse() const;
    // The number waited for was told refused.
    bool wasRefused() const { return m_wait && m_wait->told == TakeOutcome::Refused; }

    // The wait under way, while its reader is open.
    bool isWaiting(const QString &number) const { return m_wait && m_wait->entry.手机号 == number; }
    State state() const { return m_wait ? m_wait->state : State::Waiting; }
    QString service() const { return m_wait ? m_wait->service : QString(); }
    QString code() const { return m_wait ? m_wait->code : QString(); }
    // The wait is for the user's own number: no other is offered.
    bool isUsersNumber() const { return m_wait && m_wait->own; }
    qint64 waitedMs() const { return m_wait ? m_time.steadyMs() - m_wait->startedMs : 0; }

signals:
    // A number was taken: it goes on the clipboard and its page is read.
    void taken(const QString &number);
    // A saved number is to wait again: its page is read.
    void waitAsked(const QString &number);
    void changed();
    // The awaited code came, once per wait.
    void codeCame(const QString &number, const QString &service, const QString &code);
    // Another number took number's place: its reader goes.
    void replaced(const QString &number);
    // The number whose code came was kept, or could not be.
    void kept(const StoreOutcome &outcome);
    // A take ended, with how: once a take, but its code may come after it
    // was given up or refused.
    void ended(const KeptTake &take);

private:
    struct Taken
    {
        NumberEntry entry;
        QString service;
        bool own = false;
        QDateTime takenUtc;
    };
    struct Wait
    {
        NumberEntry entry;
        QString service;
        bool own = false;
        State state = State::Waiting;
        QString code;
        qint64 startedMs = 0;
        // When reading without the code has gone on long enough; none while reads fail.
        std::optional<qint64> dueMs;
        QDateTime takenUtc;
        bool otherCode = false;          // another service's code came meanwhile
        std::optional<TakeOutcome> told; // how it ended, once told
    };
    void setState(State state);
    // The wait's take ended so; a take of the user's own number is none.
    void tell(TakeOutcome outcome);
    // Given up: with only other services' codes come, or none.
    void tellGivenUp();
    // The best for service not tried, or none.
    std::optional<NumberEntry> choose(const QString &service) const;
    // The wait for the code runs from now.
    void arm();
    // Too long, once the clock says so; else the timer wakes it again then.
    void checkDue();

    SavedNumbers &m_saved;
    const CoreClock &m_time;
    Chooser m_chooser;
    int m_waitMs = kTryAnotherMs;
    QHash<QString, QSet<QString>> m_tried; // per service, lower-cased
    std::optional<Taken> m_taken;          // until its page is shown
    std::optional<Wait> m_wait;            // while its reader is open
    QTimer m_due;                          // wakes the wait when it may be due
};
