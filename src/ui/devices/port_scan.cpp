#include "devices/port_scan.h"

#include "widgets/service_wait.h"

#include "comm/service_channel.h"

std::optional<port_scan_request> request_port_scan(QWidget* window, int deadline_ms)
{
    const request_handle scan = service_link.post(port_scan_request{});
    service_wait(window).until([scan] { return service_link.is_done(scan); }, deadline_ms);
    if (!service_link.is_done(scan) || service_link.result(scan) != request_result::ready)
        return std::nullopt;
    return request_outcome<port_scan_request>(scan);
}

QList<int> found_ports(const port_scan_request& scan)
{
    QList<int> ports;
    for (int i = 0; i < COM_TAB_LEN; ++i)
        if (scan.found[i])
            ports.append(i + 1);
    return ports;
}
