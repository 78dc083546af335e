/*
 * Keeps takes as rows of the takes table and reads them back. keepTake adds a take to m_heldTakes
 * and has writeTakes insert all that is held, so a take whose write failed is tried again with the
 * next one. loadTakes reads the rows in id order. Both do their database work inside ask on
 * m_writes.
 */
#include "messagerecord.h"
#include "sqlstatement.h"

#include <QPointer>

namespace {

// The order matters: bind counts these columns from 1 and text and integer count from 0, so
// waited_s is bound as 7 and read as 6.
const QString kTakeColumns = QStringLiteral("number, service, country, started, ended, outcome, waited_s");

} // namespace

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
    // An outcome left out of this list would be written, but its rows skipped on loading.
    for (const TakeOutcome o :
         {TakeOutcome::CodeCame, TakeOutcome::Refused, TakeOutcome::GaveUp, TakeOutcome::OtherCode})
        if (outcomeWord(o) == word) {
            outcome = o;
            return true;
        }
    return false;
}

void MessageRecord::keepTake(const KeptTake &take)
{
    ask(m_writes, [this, take] {
        if (!m_db)
            openFile();
        m_heldTakes.push_back(take);
        // Past the limit the oldest held take is dropped unwritten.
        while (int(m_heldTakes.size()) > kMaxUnwritten)
            m_heldTakes.pop_front();
        QString error;
        const bool ok = writeTakes(error);
        // Compared before the old text is overwritten, so a failure that repeats with the same
        // text is not reported again.
        const bool changed = m_threadState.writeFailure != error;
        m_threadState.writeFailure = ok ? QString() : error;
        if (changed)
            reportState();
    });
}

bool MessageRecord::writeTakes(QString &error)
{
    if (!writable(error))
        return false;
    // All or nothing: if the third of five inserts fails, the first two are rolled back and all
    // five stay held, so a retry makes no duplicates.
    const bool written = inTransaction(
        m_db,
        [this] {
            Statement add(m_db,
                          QStringLiteral("INSERT INTO takes(%1) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)").arg(kTakeColumns));
            int rc = SQLITE_OK;
            for (auto it = m_heldTakes.cbegin(); rc == SQLITE_OK && it != m_heldTakes.cend(); ++it) {
                // SQLite refuses new bindings on a stepped statement until it is reset.
                add.reset();
                add.bind(1, it->number);
                add.bind(2, it->service);
                add.bind(3, it->country);
                // Whole seconds only; the UTC mark lets loadTakes read the same moment back.
                add.bind(4, it->started.toUTC().toString(Qt::ISODate));
                add.bind(5, it->ended.toUTC().toString(Qt::ISODate));
                add.bind(6, outcomeWord(it->outcome));
                add.bind(7, it->waitedS);
                rc = add.run();
            }
            return rc;
        },
        error);
    if (!written)
        return false;
    m_heldTakes.clear();
    return true;
}

void MessageRecord::loadTakes(const QObject *context, Takes done)
{
    ask(m_writes, [this, context, done] {
        QList<KeptTake> takes;
        if (m_db) {
            // A file without the table (a later version's, read only) has none.
            Statement s(m_db, QStringLiteral("SELECT %1 FROM takes ORDER BY id").arg(kTakeColumns));
            while (s.ok() && s.step() == SQLITE_ROW) {
                KeptTake take;
                if (!outcomeOfWord(s.text(5), take.outcome))
                    continue;
                take.number = s.text(0);
                take.service = s.text(1);
                take.country = s.text(2);
                take.started = QDateTime::fromString(s.text(3), Qt::ISODate);
                take.ended = QDateTime::fromString(s.text(4), Qt::ISODate);
                take.waitedS = s.integer(6);
                takes << take;
            }
        }
        // With no database open, done still gets a list, an empty one.
        post(context, [takes, done] { done(takes); });
    });
}
