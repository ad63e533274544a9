/*
 * Posts REQR_COMM_LIST to the service thread, then polls the shared request slot until the service
 * replaces it, the deadline passes or the service stops. found_ports then reads com_tab, which the
 * service filled.
 */
#include "port_scan.h"

#include "comm/com_service.h"
#include "comm/request_post.h"
#include "model/common_data.h"
#include "model/request_handshake.h"
#include "model/shared_access.h"

#include <thread>

bool request_port_scan(std::chrono::milliseconds deadline)
{
    using clock = std::chrono::steady_clock;
    // The scan concerns no device: the requested slot stays as it is.
    post_request(REQR_COMM_LIST, shared_load(m_stat.rqd_device));
    const auto give_up = clock::now() + deadline;
    // The service ends the request by changing the value load_data_req returns.
    while (load_data_req() == REQR_COMM_LIST) {
        if (clock::now() >= give_up || service_has_stopped())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

QList<int> found_ports()
{
    QList<int> ports;
    for (int i = 0; i < COM_TAB_LEN; ++i)
        if (shared_load(com_tab[i]))
            ports.append(i + 1);
    return ports;
}
