#pragma once

#include <functional>

class QObject;

// Pays what the first box and the first reader of a process cost: the
// style's icon (looked up in the icon theme), the fonts and the layout of
// their texts block the loop for tens of milliseconds the first time. Built
// and rendered here without being shown, and without a parent, so nothing
// sees them.
void warmUpFirstShowings();
// The same from the loop's next turn, once idle() holds, tried again every
// little while until it does;
// never once wanted() no longer holds or context has gone. then() follows in
// a turn of its own.
void warmUpWhenIdle(QObject *context, std::function<bool()> wanted, std::function<bool()> idle,
                    std::function<void()> then);
