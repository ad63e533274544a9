/*
 * Answers questions about a service_request by visiting its variant. Each kind that meets
 * bus_request_kind gives its static code and chunks, and each device_request_kind gives its slot;
 * a slot change gives the neutral value. edited_config_write builds a write from the slot's edit
 * buffers in m_stat.
 */
#include "comm/service_request.h"

#include <algorithm>

config_write_request edited_config_write(int32_t slot)
{
    config_write_request write{.slot = slot};
    // An out-of-range slot still yields a request, with zeroed blocks and the slot as given; the
    // service then sends nothing for it.
    if (slot >= 0 && slot < DEV_COUNT) {
        const t_dev_stat& d = m_stat.dev_stat[slot];
        std::copy_n(d.edit_param, PARAM_BLOCK_LEN, write.param);
        std::copy_n(d.edit_prod, PROD_BLOCK_LEN, write.prod);
    }
    return write;
}

bool is_bus_request(const service_request& request)
{
    return std::visit([]<typename R>(const R&) { return bus_request_kind<R>; }, request);
}

dev_request_t request_code(const service_request& request)
{
    return std::visit(
        []<typename R>(const R&) {
            // The branch is chosen at compile time for each alternative, so only bus kinds need a
            // code member; the slot change returns a value-initialized code, 0.
            if constexpr (bus_request_kind<R>)
                return R::code;
            else
                return dev_request_t{};
        },
        request);
}

int32_t request_chunks(const service_request& request)
{
    return std::visit(
        []<typename R>(const R&) {
            if constexpr (bus_request_kind<R>)
                return R::chunks;
            else
                return int32_t(0);
        },
        request);
}

std::optional<int32_t> request_device(const service_request& request)
{
    return std::visit(
        []<typename R>(const R& r) -> std::optional<int32_t> {
            // Only kinds with a slot qualify: the port scan has a code and chunks but no slot, so
            // it falls to nullopt.
            if constexpr (device_request_kind<R>)
                return r.slot;
            else
                return std::nullopt;
        },
        request);
}

int32_t request_slot(const service_request& request)
{
    return request_device(request).value_or(-1);
}
