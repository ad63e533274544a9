#include "port_scan.h"

#include "model/common_data.h"
#include "model/request_handshake.h"

#include <thread>

bool request_port_scan(std::chrono::milliseconds deadline)
{
    using clock = std::chrono::steady_clock;
    m_stat.req_stat = REQS_IDLE;
    store_data_req(REQR_COMM_LIST);
    const auto give_up = clock::now() + deadline;
    while (load_data_req() == REQR_COMM_LIST) {
        if (clock::now() >= give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

QList<int> found_ports()
{
    QList<int> ports;
    for (int i = 0; i < COM_TAB_LEN; ++i)
        if (com_tab[i])
            ports.append(i + 1);
    return ports;
}
