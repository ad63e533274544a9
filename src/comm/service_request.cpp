#include "comm/service_request.h"

#include <algorithm>

config_write_request edited_config_write(int32_t slot)
{
    config_write_request write{.slot = slot};
    if (slot >= 0 && slot < DEV_COUNT) {
        const t_dev_stat& d = m_stat.dev_stat[slot];
        std::copy_n(d.edit_param, PARAM_BLOCK_LEN, write.param);
        std::copy_n(d.edit_prod, PROD_BLOCK_LEN, write.prod);
    }
    return write;
}

bool is_bus_request(const service_request& request)
{
    return !std::holds_alternative<slot_change_request>(request);
}

dev_request_t request_code(const service_request& request)
{
    return std::visit(overloaded{
                          [](const status_request&) { return REQR_STAT; },
                          [](const config_read_request&) { return REQR_PARAM_RD; },
                          [](const config_write_request&) { return REQR_PARAM_WR; },
                          [](const port_scan_request&) { return REQR_COMM_LIST; },
                          [](const output_drive_request&) { return REQR_PWM_SET; },
                          [](const output_release_request&) { return REQR_PWM_ENA; },
                          [](const slot_change_request&) { return dev_request_t{}; },
                      },
                      request);
}

int32_t request_slot(const service_request& request)
{
    return std::visit(overloaded{
                          [](const port_scan_request&) { return int32_t(-1); },
                          [](const slot_change_request&) { return int32_t(-1); },
                          [](const auto& r) { return r.slot; },
                      },
                      request);
}
