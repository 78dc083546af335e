#pragma once

#include "savednumbers.h"

#include <QEventLoop>

// A read or change of the store, waited for, as only tests and drivers do.
inline StoreOutcome waitFor(const std::function<void(SavedNumbers::Done)> &ask)
{
    StoreOutcome result;
    QEventLoop loop;
    bool over = false;
    ask([&](const StoreOutcome &outcome) {
        result = outcome;
        over = true;
        loop.quit();
    });
    if (!over)
        loop.exec();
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
