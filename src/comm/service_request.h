#pragma once
// The requests the user interface hands to the service thread. A request is
// one value: its kind, its parameters and, once the service has run it, its
// own result. The poster reads the result fields only after the channel
// reports the request done (service_channel.h).

#include "model/common_data.h"
#include "model/register_map.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

// Each kind of bus request carries what the service needs to know of it
// besides its parameters: `code`, its code in the shared records, and
// `chunks`, the bus transactions it takes when all goes well (the progress
// the window shows). A kind addressed to a device has its `slot`: the service
// sends nothing for a slot out of range or without a slave address.

// Transactions of a block of `count` registers read or written in one go.
constexpr int32_t read_chunks(int32_t count)
{
    return (count + MAX_READ_REGS - 1) / MAX_READ_REGS;
}
constexpr int32_t write_chunks(int32_t count)
{
    return (count + MAX_WRITE_REGS - 1) / MAX_WRITE_REGS;
}

// REQR_STAT: the status block, into the slot's read_stat and `block`.
struct status_request {
    static constexpr dev_request_t code = REQR_STAT;
    static constexpr int32_t chunks = read_chunks(STAT_BLOCK_LEN);
    int32_t slot = -1;
    uint16_t block[STAT_BLOCK_LEN] = {};   // result
};

// REQR_PARAM_RD: the parameter and product blocks, into `param` and `prod`
// and, for the pages that show the device's configuration, into the slot's
// read_param and read_prod.
struct config_read_request {
    static constexpr dev_request_t code = REQR_PARAM_RD;
    static constexpr int32_t chunks = read_chunks(PARAM_BLOCK_LEN) + read_chunks(PROD_BLOCK_LEN);
    int32_t slot = -1;
    uint16_t param[PARAM_BLOCK_LEN] = {};   // result
    uint16_t prod[PROD_BLOCK_LEN] = {};     // result
};

// REQR_PARAM_WR: `param` and `prod` to the device, then the completion
// command.
struct config_write_request {
    static constexpr dev_request_t code = REQR_PARAM_WR;
    // The two blocks and the completion command.
    static constexpr int32_t chunks = write_chunks(PARAM_BLOCK_LEN) + write_chunks(PROD_BLOCK_LEN) + 1;
    int32_t slot = -1;
    uint16_t param[PARAM_BLOCK_LEN] = {};
    uint16_t prod[PROD_BLOCK_LEN] = {};
};

// The write of the configuration being edited in `slot` (its edit_param and
// edit_prod as they are now).
config_write_request edited_config_write(int32_t slot);

// REQR_COMM_LIST: the probe of every serial port COM1..COM50: which ones
// exist (`found`) and, for each that did not open, the system's error
// (`open_error`). The program's port table com_tab and com_tab_error keep
// the same.
struct port_scan_request {
    static constexpr dev_request_t code = REQR_COMM_LIST;
    // No bus transaction: the ports are only opened.
    static constexpr int32_t chunks = 0;
    bool found[COM_TAB_LEN] = {};       // result
    int open_error[COM_TAB_LEN] = {};   // result
};

// REQR_PWM_SET: the analog output driven to `value` in test mode, with the
// output mode bits `dis_mode`.
struct output_drive_request {
    static constexpr dev_request_t code = REQR_PWM_SET;
    static constexpr int32_t chunks = 1;
    int32_t slot = -1;
    uint16_t value = 0;
    uint16_t dis_mode = 0;
};

// REQR_PWM_ENA: the output feedback read (the status block, published through
// the slot's status_read), then the output back in normal operation. The
// request's result is that of the mode write, as a failed feedback read does
// not keep the output in test mode.
struct output_release_request {
    static constexpr dev_request_t code = REQR_PWM_ENA;
    // The status block and the mode write.
    static constexpr int32_t chunks = read_chunks(STAT_BLOCK_LEN) + 1;
    int32_t slot = -1;
    bool feedback_read = false;   // result: the status block was read
    uint16_t feedback = 0;        // result: its output feedback word
};

// A change of the slots (hand-over, withdrawal) that runs on the service
// thread between two of its steps.
struct slot_change_request {
    std::function<void()> change;
};

using service_request = std::variant<status_request, config_read_request, config_write_request, port_scan_request,
                                     output_drive_request, output_release_request, slot_change_request>;

// Visits a request with one lambda per kind: std::visit(overloaded{...}, r).
template <typename... F>
struct overloaded : F... {
    using F::operator()...;
};
// Spelled out: Clang 14 does not deduce an aggregate's template arguments.
template <typename... F>
overloaded(F...) -> overloaded<F...>;

// A kind of request that uses the bus (every kind but the slot change).
template <typename R>
concept bus_request_kind = requires {
    { R::code } -> std::convertible_to<dev_request_t>;
    { R::chunks } -> std::convertible_to<int32_t>;
};
// A kind of request addressed to one device.
template <typename R>
concept device_request_kind = bus_request_kind<R> && requires(const R& r) {
    { r.slot } -> std::convertible_to<int32_t>;
};

// Whether the request uses the bus (every kind but the slot change).
bool is_bus_request(const service_request& request);
// The kind of a bus request (0 for a slot change).
dev_request_t request_code(const service_request& request);
// The bus transactions a request takes (0 for a slot change).
int32_t request_chunks(const service_request& request);
// The device slot a request is addressed to; none for the port scan and a
// slot change.
std::optional<int32_t> request_device(const service_request& request);
// The same, -1 for none.
int32_t request_slot(const service_request& request);
