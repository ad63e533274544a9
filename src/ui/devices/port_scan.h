#pragma once
// The port scan of the device connections dialog: the window posts the port
// scan request, the service thread closes its port, probes COM1..COM50 into
// com_tab and completes the request; the window waits for it kept painted.

#include <QList>

class QWidget;

// Longest wait for the service's answer. A probe of fifty ports takes far
// less; the limit only keeps the dialog alive when no service thread runs.
inline constexpr int PORT_SCAN_DEADLINE_MS = 10000;

// Posts the probe and waits for it over `window`. True when the service
// answered; false when the deadline passed or the service has stopped, in
// which case com_tab is left unread.
bool request_port_scan(QWidget* window, int deadline_ms = PORT_SCAN_DEADLINE_MS);

// Numbers n of the ports COMn that opened at the last probe, ascending.
// Only valid after request_port_scan returned true.
QList<int> found_ports();
