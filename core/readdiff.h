#pragma once

#include "entries.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVector>

#include <optional>

// A message is the same message when its text and time are.
QString messageKey(const MessageEntry &message);

// What changes in a table of rows rows when the read next replaces previous
// (none before the first read).
struct ReadDiff
{
    // The keys of the messages that came: on next, not on previous, and not
    // among alreadyNew. None on the first read.
    QList<QString> arrived;
    // For each row of the table, the row its message goes to, or -1 where it
    // leaves the table; an empty row keeps its place while it stays empty.
    QVector<int> moveTo;
};
ReadDiff diffReads(const std::optional<QList<MessageEntry>> &previous, const QList<MessageEntry> &next,
                   const QSet<QString> &alreadyNew, int rows);
