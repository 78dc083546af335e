/*
 * Works out where a top-level window fits on the screen, frame included, moves it there, and
 * brings windows to the front.
 */
#include "placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

// With 1160x700 designed, 1024x768 available at the origin and a frame of 8, 30, 8, 8, the room is
// 1008x730, so the client area becomes 1008x700 at (8, 45).
QRect fittedGeometry(const QSize &designed, const QRect &available, const QMargins &frame)
{
    // The size as designed, or the largest that fits, frame and all.
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    QRect client(QPoint(), designed.boundedTo(room));
    QRect outer = client.marginsAdded(frame);
    outer.moveCenter(available.center());
    client.moveTopLeft(outer.topLeft() + QPoint(frame.left(), frame.top()));
    return client;
}

void placeOnScreen(QWidget *window, const QSize &designed)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    const QRect placed = fittedGeometry(designed, screen->availableGeometry(), margins);
    window->resize(placed.size());
    // move() places the frame's corner while resize() sets the client size, so the margins come
    // off here.
    window->move(placed.topLeft() - QPoint(margins.left(), margins.top()));
}

void bringForward(QWidget *window)
{
    // showNormal() would also undo a maximised state, so it is kept for minimised windows.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}
