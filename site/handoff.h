#pragma once

#include <QObject>

#include <functional>

// The one way our threads pass work to another thread: post() runs a call on
// the thread this object lives in, in posting order. Calls still queued when
// the object goes are dropped.
//
// Qt orders a posted event after the poster's writes under its own lock, which
// ThreadSanitizer cannot see inside an uninstrumented Qt; the hand-off tells it
// so, per call, instead of a suppression per call site.
class HandOff : public QObject
{
    Q_OBJECT
public:
    explicit HandOff(QObject *parent);

    // Safe from any thread.
    void post(std::function<void()> call);

protected:
    bool event(QEvent *event) override;
};
