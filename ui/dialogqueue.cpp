/*
 * Holds functions that open dialogs and runs them one by one from a zero timer. Each turn first
 * looks for an open popup or modal window; if there is one, the queue watches it and starts the
 * timer again once it hides or is destroyed. Boxes for notices and failures are built on the same
 * show().
 */
#include "dialogqueue.h"

#include "notice.h"
#include "outcome.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

DialogQueue::DialogQueue()
{
    m_turn.setSingleShot(true);
    connect(&m_turn, &QTimer::timeout, this, &DialogQueue::next);
}

// With a blocker being watched the timer stays off: the blocker's hiding starts it.
void DialogQueue::show(std::function<void()> open)
{
    if (m_closed)
        return;
    m_due.push_back(std::move(open));
    // A zero timer: once the window has painted and taken the input that is
    // waiting (a posted event would run in the same pass as the paint).
    if (!m_turn.isActive() && !m_blocker)
        m_turn.start(0);
}

void DialogQueue::close()
{
    m_closed = true;
    m_due.clear();
    m_turn.stop();
}

void DialogQueue::next()
{
    if (m_due.empty())
        return;
    QWidget *blocker = QApplication::activePopupWidget();
    if (!blocker)
        blocker = QApplication::activeModalWidget();
    if (blocker) {
        waitFor(blocker);
        return;
    }
    // Taken out of the queue before it runs, since open() may lead to show() or close(), which
    // change m_due.
    const std::function<void()> open = std::move(m_due.front());
    m_due.pop_front();
    // The next one comes due while this one is open, and waits for it.
    if (!m_due.empty())
        m_turn.start(0);
    // With A and B waiting, A opens here and its own event loop fires the timer. next() then finds
    // A's window, watches it, and opens B after A hides.
    open();
}

void DialogQueue::waitFor(QWidget *blocker)
{
    if (m_blocker == blocker)
        return;
    if (m_blocker)
        m_blocker->removeEventFilter(this);
    m_blocker = blocker;
    blocker->installEventFilter(this);
    // Gone without being hidden first.
    connect(blocker, &QObject::destroyed, &m_turn, [this] { m_turn.start(0); });
}

bool DialogQueue::eventFilter(QObject *watched, QEvent *event)
{
    // The filter and the connection both go, so a later hiding or destruction of this widget
    // doesn't wake the queue again.
    if (watched == m_blocker && event->type() == QEvent::Hide) {
        m_blocker->removeEventFilter(this);
        disconnect(m_blocker, &QObject::destroyed, &m_turn, nullptr);
        m_blocker = nullptr;
        if (!m_due.empty())
            m_turn.start(0);
    }
    return QObject::eventFilter(watched, event);
}

void DialogQueue::notice(QWidget *parent, const QString &text, const QString &details, std::function<void()> after)
{
    show([this, parent, text, details, after = std::move(after)] {
        showNotice(parent, text, details);
        // close() may have been called while the box was open, so m_closed is read again here.
        if (after && !m_closed)
            after();
    });
}

void DialogQueue::storeNotice(QWidget *parent, const StoreOutcome &outcome, const QString &failedText)
{
    if (const std::optional<StoreNotice> told = noticeFor(outcome, failedText))
        notice(parent, told->text, told->details);
}

void DialogQueue::failure(QWidget *parent, const QString &text, const SiteOutcome &outcome, std::function<void()> after)
{
    notice(parent, text, QStringLiteral("%1: %2").arg(QString::fromUtf8(outcome.url), outcome.reason),
           std::move(after));
}
