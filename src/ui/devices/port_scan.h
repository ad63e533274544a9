#pragma once
// The port scan of the device connections dialog: the window posts the port
// scan request, the service thread closes its port, probes COM1..COM50 and
// completes the request with what it found; the window waits for it kept
// painted.

#include "comm/service_request.h"

#include <QList>

#include <optional>

class QWidget;

// Longest wait for the service's answer. A probe of fifty ports takes far
// less; the limit only keeps the dialog alive when no service thread runs.
inline constexpr int PORT_SCAN_DEADLINE_MS = 10000;

// Posts the probe and waits for it over `window`. The finished probe; none
// when the deadline passed or the service has stopped.
std::optional<port_scan_request> request_port_scan(QWidget* window, int deadline_ms = PORT_SCAN_DEADLINE_MS);

// Numbers n of the ports COMn that `scan` found, ascending.
QList<int> found_ports(const port_scan_request& scan);
