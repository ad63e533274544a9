#include "devices/port_scan.h"

#include "widgets/service_wait.h"

#include "comm/service_channel.h"
#include "model/common_data.h"
#include "model/shared_access.h"

bool request_port_scan(QWidget* window, int deadline_ms)
{
    const request_handle scan = service_link.post(port_scan_request{});
    service_wait(window).until([scan] { return service_link.is_done(scan); }, deadline_ms);
    return service_link.is_done(scan) && service_link.result(scan) == request_result::ready;
}

QList<int> found_ports()
{
    QList<int> ports;
    for (int i = 0; i < COM_TAB_LEN; ++i)
        if (shared_load(com_tab[i]))
            ports.append(i + 1);
    return ports;
}
