/*
 * Wraps a callable in a custom event, queues it with postEvent() and runs it when the receiver's
 * thread delivers it to event(). Under ThreadSanitizer, the release before posting pairs with the
 * acquire before the call through the event's address.
 */
#include "handoff.h"

#include <QCoreApplication>
#include <QEvent>

#if defined(__SANITIZE_THREAD__)
#define HANDOFF_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define HANDOFF_TSAN 1
#endif
#endif

#ifdef HANDOFF_TSAN
extern "C" void __tsan_acquire(void *addr);
extern "C" void __tsan_release(void *addr);
#endif

namespace {

const QEvent::Type kHandOffEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

class HandOffEvent : public QEvent
{
public:
    explicit HandOffEvent(std::function<void()> call)
        : QEvent(kHandOffEvent)
        , call(std::move(call))
    {
    }
    std::function<void()> call;
};

} // namespace

HandOff::HandOff(QObject *parent)
    : QObject(parent)
{
}

void HandOff::post(std::function<void()> call)
{
    auto *event = new HandOffEvent(std::move(call));
#ifdef HANDOFF_TSAN
    // Everything written so far, the event included, happens before the call.
    __tsan_release(event);
#endif
    // Qt owns the event from here and deletes it after delivery, so don't touch it again.
    QCoreApplication::postEvent(this, event);
}

bool HandOff::event(QEvent *event)
{
    // Timers, deleteLater() and queued slots arrive here too and need QObject's handling.
    if (event->type() != kHandOffEvent)
        return QObject::event(event);
#ifdef HANDOFF_TSAN
    __tsan_acquire(event);
#endif
    static_cast<HandOffEvent *>(event)->call();
    return true;
}
