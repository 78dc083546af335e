/*
 * Returns a lock that holds no mutex, so callers never wait.
 */
#include "tlslock.h"

std::unique_lock<std::mutex> lockTls()
{
    return {};
}
