#pragma once

#include "entries.h"
#include "messagerecord.h"
#include "savednumbers.h"

#include <QHash>
#include <QObject>
#include <QSet>

// What the record keeps of a page: each message with its service, code and
// time in the site's order.
QList<KeptMessage> keptOf(const QString &number, const QList<MessageEntry> &page);

// Hands every page read for a saved number to the record, whichever part of
// the program read it. Pages of numbers not saved are remembered for this
// run: saving such a number keeps what was read for it.
class MessageKeeper : public QObject
{
    Q_OBJECT
public:
    // Both outlive the keeper.
    MessageKeeper(MessageRecord &record, SavedNumbers &saved);

    void pageRead(const QString &number, const QList<MessageEntry> &page);
    // Pages this run read of numbers not saved; for tests.
    int remembered() const { return m_unsaved.size(); }

private:
    void savedChanged();

    MessageRecord &m_record;
    SavedNumbers &m_saved;
    QSet<QString> m_known;                          // the saved numbers as last seen
    QHash<QString, QList<MessageEntry>> m_unsaved;  // the last page of each number read and not saved
    QHash<QString, QList<MessageEntry>> m_lastKept; // the last page handed to the record, per number
};
