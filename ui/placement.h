#pragma once

#include <QMargins>
#include <QRect>

class QWidget;

// Where a window of size designed goes: centred on the available area of the
// screen, at that size, or at the largest that fits there with its frame.
QRect fittedGeometry(const QSize &designed, const QRect &available, const QMargins &frame);
// Places window so, on the primary screen, with its frame as known now.
void placeOnScreen(QWidget *window, const QSize &designed);
// Shows window, restored if minimised, in front of the others.
void bringForward(QWidget *window);
