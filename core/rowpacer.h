#pragma once

#include "entries.h"

#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

// Adds the rows that jobs hand over to the table a slice at a time, so that
// the window paints and takes input between slices however fast the site
// answers. A frame takes three turns of the loop, each short: a slice adds
// the rows waiting, for at most kSliceMs; the next turn lays them out; the one
// after paints them, if they changed what is in view. Input thus waits for
// one of these at most, never for all three.
// Steps queued with then() run after the rows queued before them are shown.
// Rows and steps carry the id of the job they come from (SiteJob::id()), so
// that a job's can be dropped together when it is cancelled.
class RowPacer : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kSliceMs = 8;

    explicit RowPacer(std::function<void(const NumberEntry &)> addRow);

    // The table that shows the rows, while there is one: hold comes before a
    // slice adds rows, layOut lays out the rows just added and says whether
    // the view needs painting, paint paints it. Without a view the rows go
    // in a slice at a time all the same.
    struct View
    {
        std::function<void()> hold;
        std::function<bool()> layOut;
        std::function<void()> paint;
    };
    void setView(View view) { m_view = std::move(view); }

    void add(const NumberEntry &entry, quint64 job = 0);
    void then(std::function<void()> step, quint64 job = 0);
    // Drops the rows and steps of job still waiting; others' stay.
    void drop(quint64 job);
    // Drops everything waiting.
    void clear();

    // For the benchmarks' frame trace: told at the end of each turn what it
    // took, and for a slice how many rows it added.
    enum class Turn { Rows, Layout, Paint };
    void setTurnObserver(std::function<void(Turn, qint64 ns, int rows)> observer) { m_observer = std::move(observer); }

private:
    struct Item
    {
        NumberEntry entry;
        quint64 job = 0;
        std::function<void()> step; // empty for a row
    };
    void schedule();
    void runTurn();
    int runSlice(); // the rows it added
    void startTurn(Turn turn);

    const std::function<void(const NumberEntry &)> m_addRow;
    View m_view;
    std::function<void(Turn, qint64, int)> m_observer;
    std::deque<Item> m_waiting;
    // The frame's next turn, due while the timer runs.
    QTimer m_turn;
    Turn m_next = Turn::Rows;
};
