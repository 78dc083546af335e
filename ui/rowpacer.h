#pragma once

#include "entries.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

// Adds the rows that jobs hand over to the table a frame at a time, so that
// the window paints and takes input between frames however fast the site
// answers. A frame adds rows for as long as its budget allows, then shows
// them at once (lays them out and paints them); the loop has its turn before
// the next frame. The budget is kFrameMs less what showing the last frames'
// rows cost, and no less than kMinSliceMs: the rest of the loop's work is
// not the frame's and does not shrink it.
// Steps queued with then() run after the rows queued before them.
class RowPacer : public QObject
{
public:
    static constexpr qint64 kFrameMs = 12;
    static constexpr qint64 kMinSliceMs = 3;

    // show lays out and paints the rows just added; none for no window.
    explicit RowPacer(std::function<void(const NumberEntry &)> addRow, std::function<void()> show = {});

    // source tells whose row it is, for dropRows().
    void add(const NumberEntry &entry, int source = 0);
    void then(std::function<void()> step);
    // Drops the rows of source still waiting (a job that was ended); steps
    // and other sources' rows stay.
    void dropRows(int source);
    // Drops everything waiting.
    void clear();

private:
    struct Item
    {
        NumberEntry entry;
        int source = 0;
        std::function<void()> step; // empty for a row
    };
    void schedule();
    void runFrame();
    void showAdded();

    const std::function<void(const NumberEntry &)> m_addRow;
    const std::function<void()> m_show;
    std::deque<Item> m_waiting;
    QTimer m_next; // the next frame
    // What showing a frame's rows cost lately. The first frame adds the
    // fewest rows: its paint may be dear, and is not known yet.
    qint64 m_showNs = kFrameMs * 1000000;
};
