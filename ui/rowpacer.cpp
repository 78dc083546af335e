#include "rowpacer.h"

#include <QElapsedTimer>

#include <algorithm>

RowPacer::RowPacer(std::function<void(const NumberEntry &)> addRow, std::function<void()> show)
    : m_addRow(std::move(addRow))
    , m_show(std::move(show))
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &RowPacer::runFrame);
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
    m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                   [source](const Item &i) { return !i.step && i.source == source; }),
                    m_waiting.end());
}

void RowPacer::clear()
{
    m_waiting.clear();
    m_next.stop();
}

void RowPacer::schedule()
{
    // A zero timer: the loop takes what waits (input, the site's next page)
    // before the frame.
    if (!m_next.isActive())
        m_next.start(0);
}

void RowPacer::runFrame()
{
    const qint64 budget = std::max((kFrameMs * 1000000) - m_showNs, kMinSliceMs * 1000000);
    QElapsedTimer slice;
    slice.start();
    bool added = false;
    while (!m_waiting.empty() && slice.nsecsElapsed() < budget) {
        Item item = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (item.step) {
            // Boxes and the reader open in a later turn of the loop, after
            // this frame's paint: one paint a frame is enough.
            item.step(); // may open a box, or clear what waits
        } else {
            m_addRow(item.entry);
            added = true;
        }
    }
    if (added)
        showAdded();
    if (!m_waiting.empty())
        schedule();
}

void RowPacer::showAdded()
{
    if (!m_show)
        return;
    QElapsedTimer show;
    show.start();
    m_show();
    // A dear paint is remembered for a while: paints vary widely.
    m_showNs = std::max(show.nsecsElapsed(), m_showNs * 3 / 4);
}
