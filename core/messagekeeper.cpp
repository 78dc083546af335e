/*
 * Turns the messages of a page into record entries and decides when they are written. A page of a
 * saved number goes to the record at once, unless it repeats the last one kept; a page of another
 * number waits in memory. When the saved list changes, a newly saved number has its waiting page
 * written.
 */
#include "messagekeeper.h"

#include "services.h"
#include "smscode.h"

#include <algorithm>

QList<KeptMessage> keptOf(const QString &number, const QList<MessageEntry> &page)
{
    QList<KeptMessage> kept;
    kept.reserve(page.size());
    for (const MessageEntry &m : page) {
        // Without a valid 时刻 the site's own time text fills both time fields.
        kept << KeptMessage{number,
                            m.时间,
                            m.时刻.isValid() ? m.时刻.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : m.时间,
                            m.内容,
                            messageService(m.内容, m.发件人),
                            verificationCode(m.内容)};
    }
    return kept;
}

// Only time text and content count, in order; a changed sender alone is the same page.
static bool samePage(const QList<MessageEntry> &a, const QList<MessageEntry> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MessageEntry &x, const MessageEntry &y) {
        return x.时间 == y.时间 && x.内容 == y.内容;
    });
}

MessageKeeper::MessageKeeper(MessageRecord &record, SavedNumbers &saved)
    : m_record(record)
    , m_saved(saved)
{
    connect(&m_saved, &SavedNumbers::changed, this, &MessageKeeper::savedChanged);
    // Fills m_known with the numbers saved before the keeper was made.
    savedChanged();
}

void MessageKeeper::pageRead(const QString &number, const QList<MessageEntry> &page)
{
    if (m_saved.find(number)) {
        // A reader's first page comes by two ways; written once.
        const auto last = m_lastKept.constFind(number);
        if (last != m_lastKept.constEnd() && samePage(*last, page))
            return;
        m_lastKept.insert(number, page);
        m_record.keep(number, keptOf(number, page));
    } else
        m_unsaved.insert(number, page);
}

void MessageKeeper::savedChanged()
{
    QSet<QString> now;
    for (const SavedNumber &n : m_saved.numbers()) {
        now.insert(n.number);
        if (!m_known.contains(n.number)) {
            const auto read = m_unsaved.find(n.number);
            if (read != m_unsaved.end()) {
                m_record.keep(n.number, keptOf(n.number, *read));
                m_unsaved.erase(read);
            }
        }
    }
    // Forgotten so that a number saved again later has its page written, even an unchanged one.
    for (const QString &gone : m_known - now)
        m_lastKept.remove(gone);
    m_known = now;
}
