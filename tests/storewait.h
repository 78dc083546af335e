#pragma once

#include "savednumbers.h"

#include <QTest>

// Far beyond what a read or change takes, another copy's lock waits included,
// even under sanitizers on a loaded machine.
constexpr int kStoreWaitMs = 120000;

// A read or change of the store, waited for, as only tests and drivers do.
// A store that never answers ends the program with the reason.
inline StoreOutcome waitFor(const std::function<void(SavedNumbers::Done)> &ask)
{
    StoreOutcome result;
    bool over = false;
    ask([&](const StoreOutcome &outcome) {
        result = outcome;
        over = true;
    });
    if (!QTest::qWaitFor([&] { return over; }, kStoreWaitMs))
        qFatal("the store did not answer within %d s", kStoreWaitMs / 1000);
    return result;
}

inline StoreOutcome loadNow(SavedNumbers &store)
{
    return waitFor([&](SavedNumbers::Done done) { store.load(done); });
}

inline StoreOutcome saveNow(SavedNumbers &store, const QString &number, const QString &status, const QString &country,
                            const QDateTime &now = QDateTime::currentDateTimeUtc())
{
    return waitFor([&](SavedNumbers::Done done) { store.save(number, status, country, done, now); });
}

inline StoreOutcome noteNow(SavedNumbers &store, const QString &number, const QString &note)
{
    return waitFor([&](SavedNumbers::Done done) { store.setNote(number, note, done); });
}
