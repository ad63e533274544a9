/*
 * Posts a port scan request to the service thread and waits on a service_wait tied to the window,
 * then turns the result's found flags into COM numbers, index i giving COM(i+1).
 */
#include "devices/port_scan.h"

#include "widgets/service_wait.h"

#include "comm/service_channel.h"

std::optional<port_scan_request> request_port_scan(QWidget* window, int deadline_ms)
{
    service_wait waiter(window);
    const request_done<port_scan_request> scan = post_and_wait(port_scan_request{}, waiter.as_request_wait(deadline_ms));
    if (!scan.ok())
        return std::nullopt;
    return scan.request;
}

QList<int> found_ports(const port_scan_request& scan)
{
    QList<int> ports;
    for (int i = 0; i < COM_TAB_LEN; ++i)
        if (scan.found[i])
            ports.append(i + 1);
    return ports;
}
