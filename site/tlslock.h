#pragma once

#include <mutex>

// Held around the libcurl calls that can reach the TLS layer. Wine's Schannel
// keeps its session handles in a table without a lock, and two threads
// opening or closing TLS sessions at once corrupt it (a crash closing a
// connection was seen), so under Wine this lets one thread in at a time.
// Elsewhere (Windows' own Schannel, which may fetch revocation lists inside a
// handshake; OpenSSL) it holds nothing. None of those calls waits on the network.
std::unique_lock<std::mutex> lockTls();
