#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

// Closes every modal window that opens while it lives, noting what each showed.
// inspect, when set, sees each window before it is closed; it looks every
// intervalMs milliseconds.
class ModalCatcher : public QObject
{
public:
    struct Seen
    {
        QString title;
        QString text;    // a message box's text; empty for other dialogs
        QString details; // a message box's detailed text
        bool isBox = false;
        QStringList buttons; // the captions of its buttons
    };

    explicit ModalCatcher(std::function<void(QWidget *)> inspect = {}, int intervalMs = 20)
        : m_inspect(std::move(inspect))
    {
        m_timer.setInterval(intervalMs);
        connect(&m_timer, &QTimer::timeout, this, &ModalCatcher::poll);
        m_timer.start();
    }

    QList<Seen> seen;

    // The texts of the message boxes seen, in order.
    QStringList texts() const
    {
        QStringList out;
        for (const Seen &s : seen)
            if (s.isBox)
                out << s.text;
        return out;
    }

private:
    void poll()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || modal == m_last)
            return;
        m_last = modal;
        auto *box = qobject_cast<QMessageBox *>(modal);
        QStringList buttons;
        for (const QAbstractButton *button : modal->findChildren<QAbstractButton *>())
            buttons << button->text();
        seen.append({modal->windowTitle(), box ? box->text() : QString(), box ? box->detailedText() : QString(),
                     box != nullptr, buttons});
        if (m_inspect)
            m_inspect(modal);
        // Unless inspect answered it: closing a box again would change its answer.
        if (modal->isVisible())
            modal->close();
    }

    std::function<void(QWidget *)> m_inspect;
    QTimer m_timer;
    QPointer<QWidget> m_last; // a later window may reuse a closed one's address
};
