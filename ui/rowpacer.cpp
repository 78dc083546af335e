#include "rowpacer.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>

RowPacer::RowPacer(std::function<void(const NumberEntry &)> addRow, QWidget *frame)
    : m_addRow(std::move(addRow))
    , m_frame(frame)
{
    m_next.setSingleShot(true);
    connect(&m_next, &QTimer::timeout, this, &RowPacer::runSlice);
    if (frame)
        frame->installEventFilter(this);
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

bool RowPacer::eventFilter(QObject *watched, QEvent *event)
{
    // The window paints on this request: the next slice follows that paint.
    if (event->type() == QEvent::UpdateRequest && m_unpainted) {
        m_unpainted = false;
        m_sincePaint.start();
        if (!m_waiting.empty())
            m_next.start(0);
    }
    return QObject::eventFilter(watched, event);
}

void RowPacer::schedule()
{
    if (m_next.isActive())
        return;
    // Not while the last slice's rows wait for their paint: the loop may
    // well run a zero timer before it. If no paint comes (nothing of the
    // window changed on the screen), the next slice goes after a frame.
    const bool waitForPaint = m_unpainted && m_frame && m_frame->isVisible();
    m_next.start(waitForPaint ? int(kSliceMs) : 0);
}

void RowPacer::runSlice()
{
    // The frame is this slice and the paint after it; the paint after the
    // last slice is the best guess of that.
    if (!m_unpainted && m_sincePaint.isValid()) {
        // A long paint is remembered for a while: paints vary widely.
        m_paintNs = std::max(std::min(m_sincePaint.nsecsElapsed(), kSliceMs * 1000000), m_paintNs * 3 / 4);
        m_sincePaint.invalidate();
    }
    const qint64 full = kSliceMs * 1000000;
    const qint64 budget = std::max(full - m_paintNs, full / 4);
    m_unpainted = false;
    QElapsedTimer slice;
    slice.start();
    bool added = false;
    while (!m_waiting.empty() && slice.nsecsElapsed() < budget) {
        Item item = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (item.step) {
            item.step(); // may open a box, or clear what waits
        } else {
            m_addRow(item.entry);
            added = true;
        }
    }
    m_unpainted = added;
    if (!m_waiting.empty())
        schedule();
}
