/*
 * Compares two reads of a page: which messages arrived, and where each table row's message went.
 * Messages are matched by messageKey() alone, so equal text and time mean the same message.
 */
#include "readdiff.h"

#include <QHash>

#include <algorithm>

QString messageKey(const MessageEntry &message)
{
    // The separator keeps text and time apart: without it, "a1" with "2" would equal "a" with
    // "12".
    return message.内容 + QChar(0x1f) + message.时间;
}

ReadDiff diffReads(const std::optional<QList<MessageEntry>> &previous, const QList<MessageEntry> &next,
                   const QSet<QString> &alreadyNew, int rows)
{
    ReadDiff diff;
    // Without a previous read nothing counts as arrived; an empty previous read makes all messages
    // arrive that are not in alreadyNew.
    if (previous) {
        QSet<QString> before;
        for (const MessageEntry &m : *previous)
            before.insert(messageKey(m));
        QSet<QString> counted = alreadyNew;
        for (const MessageEntry &m : next) {
            const QString key = messageKey(m);
            if (!before.contains(key) && !counted.contains(key)) {
                counted.insert(key);
                diff.arrived << key;
            }
        }
    }
    QHash<QString, int> rowOf;
    for (int row = 0; row < std::min(int(next.size()), rows); ++row)
        rowOf.insert(messageKey(next[row]), row);
    const int shown = previous ? std::min(int(previous->size()), rows) : 0;
    diff.moveTo.resize(rows);
    // With A, B before, C, A, B now and 4 rows, moveTo is 1, 2, -1, 3: A and B move down, row 2
    // held no message before, and row 3 stays empty.
    for (int row = 0; row < rows; ++row) {
        if (row < shown)
            diff.moveTo[row] = rowOf.value(messageKey(previous->at(row)), -1);
        else
            diff.moveTo[row] = row < next.size() ? -1 : row;
    }
    return diff;
}
