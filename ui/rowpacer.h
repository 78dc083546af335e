#pragma once

#include "entries.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <deque>
#include <functional>

class QWidget;

// Adds the rows that jobs hand over to the table a slice at a time, one slice
// a frame, so that the window paints and takes input between slices however
// fast the site answers: a slice and the paint of its rows share kSliceMs.
// Steps queued with then() run after the rows queued before them.
class RowPacer : public QObject
{
public:
    static constexpr qint64 kSliceMs = 8;

    // frame is the window the rows go into: a slice waits for the paint of
    // the slice before (for at most kSliceMs, and not while it is hidden).
    explicit RowPacer(std::function<void(const NumberEntry &)> addRow, QWidget *frame = nullptr);

    // source tells whose row it is, for dropRows().
    void add(const NumberEntry &entry, int source = 0);
    void then(std::function<void()> step);
    // Drops the rows of source still waiting (a job that was ended); steps
    // and other sources' rows stay.
    void dropRows(int source);
    // Drops everything waiting.
    void clear();
    bool isEmpty() const { return m_waiting.empty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Item
    {
        NumberEntry entry;
        int source = 0;
        std::function<void()> step; // empty for a row
    };
    void schedule();
    void runSlice();

    const std::function<void(const NumberEntry &)> m_addRow;
    const QPointer<QWidget> m_frame;
    std::deque<Item> m_waiting;
    QTimer m_next;                             // the next slice
    bool m_unpainted = false;                  // the last slice's rows wait for their paint
    QElapsedTimer m_sincePaint;                // since the paint after the last slice began
    qint64 m_paintNs = kSliceMs * 1000000 / 4; // what that paint took, near enough
};
