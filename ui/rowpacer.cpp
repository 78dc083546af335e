/*
 * Feeds queued rows and steps to callbacks in short turns of the event loop. add() and then()
 * share one queue, so order is kept; runSlice() takes from its front, rows it added get a layout
 * turn and, if wanted, a paint turn, and schedule() then starts the next slice.
 */
#include "rowpacer.h"

#include <QElapsedTimer>

#include <algorithm>

RowPacer::RowPacer(std::function<void(const NumberEntry &)> addRow, std::function<bool()> layOut,
                   std::function<void()> paint)
    : m_addRow(std::move(addRow))
    , m_layOut(std::move(layOut))
    , m_paint(std::move(paint))
{
    for (QTimer *timer : {&m_sliceTimer, &m_layOutTimer, &m_paintTimer})
        timer->setSingleShot(true);
    connect(&m_sliceTimer, &QTimer::timeout, this, &RowPacer::runSlice);
    connect(&m_layOutTimer, &QTimer::timeout, this, &RowPacer::layOut);
    connect(&m_paintTimer, &QTimer::timeout, this, &RowPacer::paint);
}

void RowPacer::add(const NumberEntry &entry, int source)
{
    m_waiting.push_back({entry, source, {}});
    schedule();
}

void RowPacer::then(std::function<void()> step)
{
    m_waiting.push_back({{}, 0, std::move(step)});
    schedule();
}

void RowPacer::dropRows(int source)
{
    // Steps are queued with source 0, which is also the default for rows; without the test for a
    // step, dropping source 0 would drop them too.
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [source](const Item &i) { return !i.step && i.source == source; }),
                    m_waiting.end());
}

void RowPacer::clear()
{
    m_waiting.clear();
    // Only the slice is stopped: rows already added still get their layout and paint.
    m_sliceTimer.stop();
}

void RowPacer::schedule()
{
    // Zero timers: the loop takes what waits (input, the site's next page)
    // before each turn. A frame's rows are shown before the next slice.
    if (!m_waiting.empty() && !m_sliceTimer.isActive() && !m_layOutTimer.isActive() && !m_paintTimer.isActive())
        m_sliceTimer.start(0);
}

void RowPacer::runSlice()
{
    QElapsedTimer slice;
    slice.start();
    int added = 0;
    // The time is checked between items, so one slow row can overrun the budget.
    while (!m_waiting.empty() && slice.nsecsElapsed() < kSliceMs * 1000000) {
        // A step (a box, the progress) waits for the rows before it to be shown.
        if (added && m_waiting.front().step)
            break;
        // Taken off the queue before it runs, because a step may itself clear or extend the queue.
        Item item = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (item.step) {
            item.step(); // may open a box, or clear what waits
        } else {
            m_addRow(item.entry);
            ++added;
        }
    }
    if (m_observer)
        m_observer(Turn::Rows, slice.nsecsElapsed(), added);
    if (added && m_layOut)
        m_layOutTimer.start(0);
    else
        schedule();
}

void RowPacer::layOut()
{
    QElapsedTimer turn;
    turn.start();
    const bool paint = m_layOut() && m_paint;
    if (m_observer)
        m_observer(Turn::Layout, turn.nsecsElapsed(), 0);
    if (paint)
        m_paintTimer.start(0);
    else
        schedule();
}

void RowPacer::paint()
{
    QElapsedTimer turn;
    turn.start();
    m_paint();
    if (m_observer)
        m_observer(Turn::Paint, turn.nsecsElapsed(), 0);
    schedule();
}
