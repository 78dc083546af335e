/*
 * Subscribes to nothing, so no woke() arises here by itself; WakeWatch's clock check does the
 * noticing.
 */
#include "systemwake.h"

SystemWake::SystemWake() = default;

SystemWake::~SystemWake() = default;

void SystemWake::prepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit woke();
}
