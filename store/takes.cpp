/*
 * Maps take outcomes to stored words and back, the reverse search calling the forward switch so
 * that both directions share one spelling.
 */
#include "takes.h"

QString outcomeWord(TakeOutcome outcome)
{
    switch (outcome) {
    case TakeOutcome::CodeCame:
        return QStringLiteral("code");
    case TakeOutcome::Refused:
        return QStringLiteral("refused");
    case TakeOutcome::GaveUp:
        return QStringLiteral("gave-up");
    case TakeOutcome::OtherCode:
        return QStringLiteral("other-code");
    }
    return {};
}

bool outcomeOfWord(const QString &word, TakeOutcome &outcome)
{
    // An outcome missing from this list would be written but never read back.
    for (const TakeOutcome o :
         {TakeOutcome::CodeCame, TakeOutcome::Refused, TakeOutcome::GaveUp, TakeOutcome::OtherCode})
        if (outcomeWord(o) == word) {
            outcome = o;
            return true;
        }
    // outcome keeps the caller's value here.
    return false;
}
