#pragma once
// The port scan of the device connections dialog: the user interface posts
// REQR_COMM_LIST, the service thread closes its port, probes COM1..COM50 into
// com_tab and answers; the user interface waits in 1 ms sleeps meanwhile.

#include <QList>

#include <chrono>

// Longest wait for the service's answer. A probe of fifty ports takes far less;
// the limit only keeps the program alive when no service thread runs.
inline constexpr std::chrono::milliseconds PORT_SCAN_DEADLINE{10000};

// Posts the probe and waits for it. True when the service answered; false when
// the deadline passed or the service thread has ended, in which case com_tab
// is left unread.
bool request_port_scan(std::chrono::milliseconds deadline = PORT_SCAN_DEADLINE);

// Numbers n of the ports COMn that opened at the last probe, ascending.
// Only valid after request_port_scan returned true.
QList<int> found_ports();
