#include "comm/com_service.h"

#include "comm/acquisition.h"
#include "comm/com_port_map.h"
#include "comm/modbus_serial.h"
#include "comm/port_hold.h"
#include "files/day_log_follower.h"
#include "files/log_files.h"
#include "model/bus_address.h"
#include "model/request_handshake.h"
#include "model/shared_access.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <pthread.h>
#include <optional>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

com_service* com_srv = nullptr;

namespace {

// How often a port held by another program is tried again.
constexpr std::chrono::milliseconds hold_retry_interval(1000);

int32_t bus_address(int32_t slot)
{
    return shared_load(common_setup.dev_conn[slot].addr) + 1;
}

bool valid_slot(int32_t slot)
{
    return slot >= 0 && slot < DEV_COUNT;
}

// One step above normal priority, so the line is served promptly while the
// user interface keeps running. Without the privilege the thread stays normal.
void raise_thread_priority()
{
    const id_t tid = static_cast<id_t>(gettid());
    errno = 0;
    const int nice_now = getpriority(PRIO_PROCESS, tid);
    if (errno == 0)
        setpriority(PRIO_PROCESS, tid, nice_now - 1);
}

} // namespace

com_service::com_service(TModbSerial& master)
    : modb_(master)
{
    service_link.reset();
    shared_store(srv_stat.cycle_cnt, 0);
    shared_store(srv_stat.poll_cnt, 0);
    shared_store(srv_stat.block_err_cnt, 0);
    shared_store(srv_stat.stat_read_cnt, 0);
}

com_service::~com_service()
{
    request_stop();
    join();
}

void com_service::start()
{
    if (thread_.joinable())
        return;
    // Serving from now on: a request posted before the thread runs its first
    // step waits for it.
    service_link.attach();
    thread_ = std::thread([this] { Execute(); });
}

void com_service::join()
{
    if (thread_.joinable())
        thread_.join();
}

void com_service::Execute()
{
    // Named as the thread of the system's design, for ps, top and debuggers.
    pthread_setname_np(pthread_self(), "com_srv");
    raise_thread_priority();
    const auto stop = [this] { return stop_requested(); };
    while (!stop_requested()) {
        const auto step_began = std::chrono::steady_clock::now();
        service_step();
        shared_add(srv_stat.cycle_cnt, 1);
        // The pause leaves the processor to the other threads; a step that
        // waited on the line for as long has done that already, and a pause
        // after it would only cost a wake-up per poll. A plain sleep: a wait
        // in service_link would cost two futex calls. What is posted
        // meanwhile runs at the next step.
        if (polling_any_slot()) {
            if (std::chrono::steady_clock::now() - step_began < STEP_PAUSE)
                std::this_thread::sleep_for(STEP_PAUSE);
        } else if (shared_load(m_stat.current_srvc) >= DEV_COUNT)   // a round of visits is over
            service_link.wait_for_work(std::chrono::steady_clock::now() + STEP_IDLE_PAUSE, stop);
    }
    for (int32_t slot = 0; slot < DEV_COUNT; ++slot) {
        if (shared_load(common_setup.dev_conn[slot].active)) {
            end_acquisition(slot);
        } else
            retry_pending_log(slot, true);
    }
    close_log_files();
    service_link.detach();
}

bool com_service::polling_any_slot()
{
    for (int32_t slot = 0; slot < DEV_COUNT; ++slot) {
        const t_dev_conn& c = common_setup.dev_conn[slot];
        if (shared_load(c.active)
            && (shared_load(c.log_active) || shared_load(m_stat.dev_stat[slot].calib_req)))
            return true;
    }
    return false;
}

void com_service::service_step()
{
    int32_t slot = shared_load(m_stat.current_srvc);
    if (!valid_slot(slot)) {
        slot = 0;
        shared_store(m_stat.current_srvc, slot);
    }
    service_link.run_changes();
    if (const service_channel::request_ptr request = service_link.take()) {
        const bool ok = run_request(request->request);
        service_link.complete(request, ok);
        return;
    }
    poll_slot(slot);
    update_indicator();
    shared_store(m_stat.current_srvc, slot + 1);
    if (slot == DEV_COUNT - 1)
        close_unused_ports();
}

bool com_service::read_status(int32_t slot, uint16_t (&block)[STAT_BLOCK_LEN], bool ok)
{
    // The user interface reads read_stat while the poll may rewrite it.
    uint16_t* read_stat = m_stat.dev_stat[slot].read_stat;
    shared_load_n(read_stat, STAT_BLOCK_LEN, block);
    ok = read_block(bus_address(slot), 0, STAT_BLOCK_LEN, STAT_BLOCK_START, block, ok);
    shared_store_n(read_stat, block, STAT_BLOCK_LEN);
    return ok;
}

bool com_service::run_request(service_request& request)
{
    shared_store(srv_stat.req_chunks_done, 0);
    shared_store(srv_stat.req_chunks_total, request_chunks(request));
    // A request for no device fails without traffic, and so does one for
    // address 0, the broadcast address: a configuration or output command
    // sent there would reach every transmitter on the line.
    if (const std::optional<int32_t> slot = request_device(request);
        slot && !(valid_slot(*slot) && is_slave_address(bus_address(*slot))))
        return false;
    return std::visit([this](auto& r) { return run(r); }, request);
}

bool com_service::run(status_request& r)
{
    return read_status(r.slot, r.block, setup_request_port(r.slot));
}

bool com_service::run(config_read_request& r)
{
    t_dev_stat& d = m_stat.dev_stat[r.slot];
    const int32_t addr = bus_address(r.slot);
    bool ok = setup_request_port(r.slot);
    ok = read_block(addr, 0, PARAM_BLOCK_LEN, PARAM_BLOCK_START, d.read_param, ok);
    ok = read_block(addr, 0, PROD_BLOCK_LEN, PROD_BLOCK_START, d.read_prod, ok);
    // The poster takes the blocks from its request; the read images keep
    // them for the pages that show the device's own.
    std::copy_n(d.read_param, PARAM_BLOCK_LEN, r.param);
    std::copy_n(d.read_prod, PROD_BLOCK_LEN, r.prod);
    return ok;
}

bool com_service::run(config_write_request& r)
{
    const int32_t addr = bus_address(r.slot);
    static constexpr uint16_t complete_cmd = 1;
    bool ok = setup_request_port(r.slot);
    ok = write_block(addr, 0, PARAM_BLOCK_LEN, PARAM_BLOCK_START, r.param, ok);
    ok = write_block(addr, 0, PROD_BLOCK_LEN, PROD_BLOCK_START, r.prod, ok);
    return write_block(addr, CMD_OFS_WRITE_DONE, 1, CMD_REG_BASE, &complete_cmd, ok);
}

bool com_service::run(port_scan_request& r)
{
    modb_.close_com();
    modb_.fill_com_table(r.found, COM_TAB_LEN, r.open_error);
    for (int i = 0; i < COM_TAB_LEN; ++i) {
        shared_store(com_tab[i], r.found[i]);
        shared_store(com_tab_error[i], r.open_error[i]);
    }
    return true;   // the scan cannot fail; its result is the table
}

bool com_service::run(output_drive_request& r)
{
    const uint16_t words[2] = {r.value, static_cast<uint16_t>(r.dis_mode | 1u)};
    bool ok = setup_request_port(r.slot);
    ok = write_block(bus_address(r.slot), CMD_OFS_AOUT_VALUE, 2, CMD_REG_BASE, words, ok);
    store_status_read(r.slot, false);
    return ok;
}

bool com_service::run(output_release_request& r)
{
    // The feedback of this release, not of one before it.
    store_status_read(r.slot, false);
    uint16_t block[STAT_BLOCK_LEN];
    r.feedback_read = read_status(r.slot, block, setup_request_port(r.slot));
    if (r.feedback_read) {
        r.feedback = block[STAT_AOUT_FEEDBACK];
        service_link.publish_status_read(r.slot);   // publishes read_stat
    }
    // Normal operation again, whether the feedback came or not.
    static constexpr uint16_t normal_mode = 0;
    const bool ok = setup_request_port(r.slot);
    return write_block(bus_address(r.slot), CMD_OFS_AOUT_MODE, 1, CMD_REG_BASE, &normal_mode, ok);
}

bool com_service::run(slot_change_request&)
{
    return false;   // run by run_changes
}

bool com_service::setup_slot_port(int32_t slot)
{
    const t_dev_conn& c = common_setup.dev_conn[slot];
    return modb_.setup_port(shared_load(c.com_num), shared_load(c.baud_idx), shared_load(c.parity));
}

void com_service::close_unused_ports()
{
    std::set<int32_t> in_use;
    for (const t_dev_conn& c : common_setup.dev_conn) {
        if (shared_load(c.active))
            in_use.insert(shared_load(c.com_num));
    }
    modb_.close_other_ports(in_use);
}

bool com_service::setup_request_port(int32_t slot)
{
    if (setup_slot_port(slot))
        return true;
    // The user interface tells the operator who holds the port.
    if (modb_.open_error() == EBUSY)
        note_port_held(slot);
    return false;
}

void com_service::poll_slot(int32_t slot)
{
    const t_dev_conn& c = common_setup.dev_conn[slot];
    const bool active = shared_load(c.active);
    if (!active || !(shared_load(c.log_active) || shared_load(m_stat.dev_stat[slot].calib_req))) {
        rest_slot(slot, active);
        return;
    }
    // Address 0 (or one above 247) is no transmitter's: a read sent there
    // could never be answered, and the operator would look for a wiring
    // fault. Nothing is sent; the state says what is missing.
    if (!is_slave_address(bus_address(slot))) {
        flush_log(slot);
        release_hold(slot);
        shared_store(m_stat.dev_stat[slot].device_stat, DEVSTAT_NO_ADDRESS);
        return;
    }
    if (!open_polled_port(slot))
        return;
    shared_add(srv_stat.poll_cnt, 1);
    if (read_status_on_reconnection(slot))
        read_live_block(slot);
}

void com_service::rest_slot(int32_t slot, bool active)
{
    if (active)
        end_acquisition(slot);
    else
        retry_pending_log(slot);   // lines of a device removed or withdrawn while its folder failed
    shared_store(m_stat.dev_stat[slot].device_stat, DEVSTAT_IDLE);
    release_hold(slot);
}

bool com_service::open_polled_port(int32_t slot)
{
    if (hold_[slot].held && std::chrono::steady_clock::now() < hold_[slot].retry_at) {
        follow_held_log(slot, false);
        return false;
    }
    if (!setup_slot_port(slot)) {
        if (modb_.open_error() == EBUSY) {
            note_port_held(slot);
            follow_held_log(slot, false);
        } else {
            release_hold(slot);
        }
        shared_store(m_stat.dev_stat[slot].device_stat, DEVSTAT_COMERR);
        return false;
    }
    if (hold_[slot].held)
        take_over(slot);
    return true;
}

bool com_service::read_status_on_reconnection(int32_t slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    const device_stat_t state = shared_load(d.device_stat);
    if (state == DEVSTAT_OK || state == DEVSTAT_WAIT)
        return true;
    uint16_t block[STAT_BLOCK_LEN];
    const bool stat_ok = modb_.get_mod_regs(bus_address(slot), STAT_BLOCK_START, STAT_BLOCK_LEN, block) == 0;
    if (stat_ok)
        shared_store_n(d.read_stat, block, STAT_BLOCK_LEN);   // the user interface reads it meanwhile
    shared_add(srv_stat.stat_read_cnt, 1);
    shared_store(d.device_stat, DEVSTAT_TOUT);
    return stat_ok;
}

void com_service::read_live_block(int32_t slot)
{
    t_dev_stat& d = m_stat.dev_stat[slot];
    if (modb_.get_mod_regs(bus_address(slot), LIVE_BLOCK_START, LIVE_BLOCK_LEN, samples_regs) == 0) {
        shared_store(d.err_counter, 0);
        shared_store(d.device_stat, DEVSTAT_OK);
        // Address, function code, byte count, the registers and the CRC.
        process_block(slot, samples_regs, modb_.line_time_us(5 + 2 * LIVE_BLOCK_LEN));
        return;
    }
    shared_add(srv_stat.block_err_cnt, 1);
    if (shared_load(d.err_counter) == 0) {
        shared_store(d.err_counter, 1);
        shared_store(d.device_stat, DEVSTAT_WAIT);
    } else {
        shared_store(d.device_stat, DEVSTAT_TOUT);
    }
}

void com_service::note_port_held(int32_t slot)
{
    t_slot_hold& h = hold_[slot];
    if (!h.held) {
        // Lines this program still buffers go out before the holder writes on.
        flush_log(slot);
        // Looked up once per hold: it scans the open files of every process.
        h.held = true;
        set_port_held(slot, find_port_holder(com_device_path(shared_load(common_setup.dev_conn[slot].com_num))));
    }
    h.retry_at = std::chrono::steady_clock::now() + hold_retry_interval;
}

void com_service::take_over(int32_t slot)
{
    // The holder wrote its last lines before it let the port go: read them,
    // so this program's log continues right after them.
    follow_held_log(slot, true);
    continue_day_log(slot);
    // Not visited yet rather than a port that cannot be opened, before the
    // hold ends: a reader that finds the hold gone never sees the old state.
    shared_store(m_stat.dev_stat[slot].device_stat, DEVSTAT_IDLE);
    release_hold(slot);
}

void com_service::follow_held_log(int32_t slot, bool now)
{
    if (follow_day_log(slot, now) > 0)
        set_port_followed(slot);
}

void com_service::release_hold(int32_t slot)
{
    if (!hold_[slot].held)
        return;
    hold_[slot] = {};
    reset_day_log_follow(slot);
    clear_port_hold(slot);
}

bool com_service::read_block(int32_t addr, int32_t offset, int32_t count, int32_t start, uint16_t* buffer,
                             bool ok)
{
    return ok && transfer_chunks(offset, count, MAX_READ_REGS, [&](int32_t reg, int32_t chunk, int32_t done) {
        return modb_.get_mod_regs_rep(addr, start + reg, chunk, buffer + done, true);
    });
}

bool com_service::write_block(int32_t addr, int32_t offset, int32_t count, int32_t start,
                              const uint16_t* buffer, bool ok)
{
    return ok && transfer_chunks(offset, count, MAX_WRITE_REGS, [&](int32_t reg, int32_t chunk, int32_t done) {
        return modb_.set_mod_regs_rep(addr, start + reg, chunk, buffer + done);
    });
}

void com_service::update_indicator()
{
    const int32_t slot = shared_load(m_stat.current_srvc);
    if (!valid_slot(slot))
        return;
    const t_dev_conn& c = common_setup.dev_conn[slot];
    const device_stat_t state = shared_load(m_stat.dev_stat[slot].device_stat);
    if (!shared_load(c.active) || state == DEVSTAT_WAIT)
        return;   // a single missed poll keeps what the panel shows
    if (hold_[slot].held && shared_load(c.log_active)) {
        // Another program polls the device; connected once its log is seen.
        const bool logged = port_hold(slot).following;
        shared_store(srv_stat.dev[slot].ind_state, logged ? IND_CONNECTED : IND_NOT_CONNECTED);
        shared_store(srv_stat.dev[slot].ind_detail, logged ? DETAIL_CONNECTED : DETAIL_NO_CONNECTION);
        return;
    }

    int32_t ind_state;
    int32_t ind_detail;
    if (!shared_load(c.log_active)) {
        ind_state = IND_ACQ_OFF;
        ind_detail = DETAIL_ACQ_OFF;
    } else if (state == DEVSTAT_NO_ADDRESS) {
        ind_state = IND_NOT_CONNECTED;
        ind_detail = DETAIL_NO_ADDRESS;
    } else if (state == DEVSTAT_COMERR || state == DEVSTAT_TOUT) {
        ind_state = IND_NOT_CONNECTED;
        ind_detail = DETAIL_NO_CONNECTION;
    } else {
        const raw_word raw{regs_to_u32(samples_regs + live_raw_ofs(0))};
        const status_word status{samples_regs[LIVE_STATUS]};
        const uint32_t x = (raw.value & (raw_word::SYSTEM_ERR | raw_word::SENSOR_ERR))
                           | (status.value & status_word::TEMP_OFF_LIMITS);
        if (x != 0) {
            ind_state = IND_CONNECTED_ERROR;
            ind_detail = raw.system_error()   ? DETAIL_SYSTEM_ERROR
                         : raw.sensor_error() ? DETAIL_SENSOR_ERROR
                                              : DETAIL_TEMP_LIMIT;
        } else {
            ind_state = IND_CONNECTED;
            ind_detail = DETAIL_CONNECTED;
        }
    }
    shared_store(srv_stat.dev[slot].ind_state, ind_state);
    shared_store(srv_stat.dev[slot].ind_detail, ind_detail);
}
