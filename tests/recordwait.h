#pragma once

#include "messagerecord.h"
#include "storewait.h"

#include <QTest>

// Runs the loop until the record has done all that was asked before; a record
// that never answers ends the program with the reason.
inline void recordIdle(MessageRecord &record)
{
    bool over = false;
    record.whenIdle(nullptr, [&] { over = true; });
    if (!QTest::qWaitFor([&] { return over; }, kStoreWaitMs))
        qFatal("the record did not answer within %d s", kStoreWaitMs / 1000);
}

// Every row of query, newest first, fetched a page at a time as a view does.
inline QList<KeptMessage> fetchAll(MessageRecord &record, const RecordQuery &query, int page = 7)
{
    QList<KeptMessage> all;
    for (bool atEnd = false; !atEnd;) {
        record.fetch(query, all.isEmpty() ? nullptr : &all.constLast(), page, nullptr,
                     [&](const QList<KeptMessage> &rows, bool end) {
                         all += rows;
                         atEnd = end;
                     });
        recordIdle(record);
    }
    return all;
}

inline int countNow(MessageRecord &record, const RecordQuery &query)
{
    int count = -1;
    record.countOf(query, nullptr, [&](int n) { count = n; });
    recordIdle(record);
    return count;
}
