#pragma once

#include "stallwatch.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QTest>

// As a user does it: the scroll bar's handle pressed and dragged to the end, a
// step a frame, back to the middle and let go; then a click on the row in the
// middle of the view. The loop runs between the steps.
inline void dragLikeAUser(QAbstractItemView *view)
{
    QScrollBar *bar = view->verticalScrollBar();
    const auto dragTo = [bar](int to) {
        constexpr int kSteps = 30;
        const int from = bar->sliderPosition();
        for (int i = 1; i <= kSteps; ++i) {
            bar->setSliderPosition(from + (to - from) * i / kSteps);
            runFor(16);
        }
    };
    bar->setSliderDown(true);
    dragTo(bar->maximum());
    dragTo(bar->maximum() / 2);
    bar->setSliderDown(false);
    runFor(16);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(8, view->viewport()->height() / 2));
    runFor(16);
}
