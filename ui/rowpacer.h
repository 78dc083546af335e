#pragma once

#include "entries.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

// Adds the rows that jobs hand over to the table a slice at a time, so that
// the window paints and takes input between slices however fast the site
// answers: a slice and the paint after it share kSliceMs. Steps queued with
// then() run after the rows queued before them.
class RowPacer : public QObject
{
public:
    static constexpr qint64 kSliceMs = 8;

    explicit RowPacer(std::function<void(const NumberEntry &)> addRow, QObject *parent = nullptr);

    void add(const NumberEntry &entry);
    void then(std::function<void()> step);
    // Drops the rows still waiting (the table was cleared); steps stay.
    void dropRows();
    // Drops everything waiting.
    void clear();
    bool isEmpty() const { return m_waiting.empty(); }

private:
    struct Item
    {
        NumberEntry entry;
        std::function<void()> step; // empty for a row
    };
    void runSlice();

    const std::function<void(const NumberEntry &)> m_addRow;
    std::deque<Item> m_waiting;
    QTimer m_next;                             // the next slice, once the events pending have run
    QElapsedTimer m_sinceSlice;                // since the last slice ended
    qint64 m_paintNs = kSliceMs * 1000000 / 4; // what the loop took between slices last time
};
