#include "rowpacer.h"

#include <QElapsedTimer>

#include <algorithm>

RowPacer::RowPacer(std::function<void(const NumberEntry &)> addRow, QObject *parent)
    : QObject(parent)
    , m_addRow(std::move(addRow))
{
    // A zero timer waits for the events that are pending (the paint among
    // them), where a posted event would run in the same pass as the paint.
    m_next.setSingleShot(true);
    m_next.setInterval(0);
    connect(&m_next, &QTimer::timeout, this, &RowPacer::runSlice);
}

void RowPacer::add(const NumberEntry &entry)
{
    m_waiting.push_back({entry, {}});
    if (!m_next.isActive())
        m_next.start();
}

void RowPacer::then(std::function<void()> step)
{
    m_waiting.push_back({{}, std::move(step)});
    if (!m_next.isActive())
        m_next.start();
}

void RowPacer::dropRows()
{
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(), [](const Item &i) { return !i.step; }),
                    m_waiting.end());
}

void RowPacer::clear()
{
    m_waiting.clear();
    m_next.stop();
}

void RowPacer::runSlice()
{
    // A frame is the slice and the paint of its rows, which comes right after
    // it. Between slices back to back the loop's time is that paint, near
    // enough: it is what the next slice leaves room for, the first slice of a
    // burst included.
    const qint64 full = kSliceMs * 1000000;
    const qint64 away = m_sinceSlice.isValid() ? m_sinceSlice.nsecsElapsed() : full;
    if (away < full)
        m_paintNs = away;
    const qint64 budget = std::max(full - m_paintNs, full / 2);
    QElapsedTimer slice;
    slice.start();
    while (!m_waiting.empty()) {
        if (slice.nsecsElapsed() >= budget) {
            m_sinceSlice.start();
            m_next.start();
            return;
        }
        Item item = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (item.step)
            item.step(); // may open a box, or clear what waits
        else
            m_addRow(item.entry);
    }
    m_sinceSlice.start();
}
