#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// How a take of a number for a service ended.
enum class TakeOutcome {
    CodeCame,  // the service's code came
    Refused,   // the service refused the number ("被拒绝")
    GaveUp,    // another number asked for, or the reader closed
    OtherCode, // given up, with only other services' codes come meanwhile
};

// One take as the record keeps it.
struct KeptTake
{
    QString number;
    QString service; // in its table spelling
    QString country;
    QDateTime started; // UTC
    QDateTime ended;   // UTC
    TakeOutcome outcome = TakeOutcome::GaveUp;
    qint64 waitedS = 0; // from the wait's start to its end (to the code when it came)

    bool operator==(const KeptTake &o) const
    {
        return number == o.number && service == o.service && country == o.country && started == o.started
            && ended == o.ended && outcome == o.outcome && waitedS == o.waitedS;
    }
};
Q_DECLARE_METATYPE(KeptTake)

// The outcome as the record writes it, and back; none for a word this
// program does not know (a later version's).
QString outcomeWord(TakeOutcome outcome);
bool outcomeOfWord(const QString &word, TakeOutcome &outcome);
