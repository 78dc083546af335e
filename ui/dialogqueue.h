#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <deque>
#include <functional>

class QWidget;
struct SiteOutcome;
struct StoreOutcome;

// Shows boxes and dialogs one at a time, each in an event-loop turn of its
// own: never inside a job's signal, and after the window has painted and
// taken the input that waits. One that comes due while another modal window
// or a menu is open waits for that to close.
class DialogQueue : public QObject
{
    Q_OBJECT
public:
    DialogQueue();

    // open shows the dialog and returns once it has closed.
    void show(std::function<void()> open);
    // A box titled 提示 over parent, with the reason in its details when
    // there is one; after runs once it has closed, unless the queue has
    // closed meanwhile.
    void notice(QWidget *parent, const QString &text, const QString &details = {}, std::function<void()> after = {});
    // A box telling that text's request failed, with the page and the
    // reason in its details.
    void failure(QWidget *parent, const QString &text, const SiteOutcome &outcome, std::function<void()> after = {});
    // The box a load or change of the saved numbers calls for, if any.
    void storeNotice(QWidget *parent, const StoreOutcome &outcome, const QString &failedText);
    // Drops what waits, for good: nothing more is shown.
    void close();
    bool isEmpty() const { return m_due.empty(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void next();
    void waitFor(QWidget *blocker);

    std::deque<std::function<void()>> m_due;
    QTimer m_turn;
    QPointer<QWidget> m_blocker; // the modal window or menu waited for
    bool m_closed = false;
};
