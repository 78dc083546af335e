#include "rowpacer.h"

#include <QElapsedTimer>

#include <algorithm>

RowPacer::RowPacer(std::function<void(const NumberEntry &)> addRow)
    : m_addRow(std::move(addRow))
{
    m_turn.setSingleShot(true);
    connect(&m_turn, &QTimer::timeout, this, &RowPacer::runTurn);
}

void RowPacer::add(const NumberEntry &entry, quint64 job)
{
    m_waiting.push_back({entry, job, {}});
    schedule();
}

void RowPacer::then(std::function<void()> step, quint64 job)
{
    m_waiting.push_back({{}, job, std::move(step)});
    schedule();
}

void RowPacer::drop(quint64 job)
{
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [job](const Item &i) { return i.job == job; }),
                    m_waiting.end());
}

void RowPacer::clear()
{
    m_waiting.clear();
    // A layout or paint still due goes ahead: the rows are in the table.
    if (m_next == Turn::Rows)
        m_turn.stop();
}

void RowPacer::schedule()
{
    // A frame's rows are shown before the next slice.
    if (!m_waiting.empty() && !m_turn.isActive())
        startTurn(Turn::Rows);
}

void RowPacer::startTurn(Turn turn)
{
    // A zero timer: the loop takes what waits (input, the site's next page)
    // before each turn.
    m_next = turn;
    m_turn.start(0);
}

void RowPacer::runTurn()
{
    QElapsedTimer took;
    took.start();
    const Turn turn = m_next;
    int rows = 0;
    bool more = false; // the frame has another turn
    switch (turn) {
    case Turn::Rows:
        rows = runSlice();
        more = rows > 0 && m_view.layOut;
        break;
    case Turn::Layout:
        // The view may have gone since the rows went in.
        more = m_view.layOut && m_view.layOut(); // whether a paint follows
        break;
    case Turn::Paint:
        if (m_view.paint)
            m_view.paint();
        break;
    }
    if (m_observer)
        m_observer(turn, took.nsecsElapsed(), rows);
    if (more)
        startTurn(turn == Turn::Rows ? Turn::Layout : Turn::Paint);
    else
        schedule();
}

int RowPacer::runSlice()
{
    QElapsedTimer slice;
    slice.start();
    int added = 0;
    while (!m_waiting.empty() && slice.nsecsElapsed() < kSliceMs * 1000000) {
        // A step (a box, the progress) waits for the rows before it to be shown.
        if (added && m_waiting.front().step)
            break;
        Item item = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (item.step) {
            item.step(); // may open a box, or clear what waits
        } else {
            if (!added && m_view.hold)
                m_view.hold();
            m_addRow(item.entry);
            ++added;
        }
    }
    return added;
}
