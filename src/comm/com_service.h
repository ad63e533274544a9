#pragma once
// com_service: the background thread that does all bus traffic. It repeats
// one service step followed by a pause. A step runs the request that the user
// interface posted through service_link, or, when none waits, polls the next
// device slot (0..7 in turn): it makes sure the slot's port is
// open with the slot's settings, re-reads the status block after a connection
// loss, reads the 125-register live block, updates the slot's connection state
// and indicator, and hands the block to sample acquisition. A slot whose port
// another program holds is not polled: its port is tried again once a second,
// and meanwhile the slot follows the day log the holder writes.
//
// The pause: 1 ms after every step that took less than that while some slot
// is polled (a poll waits on the line for longer: it has left the processor
// to others already), a plain sleep (a request posted meanwhile waits at
// most that long). With no slot to poll the thread visits the eight slots
// in one go (appending what an idle slot still holds) and then sleeps
// STEP_IDLE_PAUSE in service_link, so a posted request or the stop wakes it
// at once.
//
// Requests reach the service through service_link (service_channel.h). When
// told to stop, the thread appends the pending samples of every active slot
// to the log files and, as its very last action, marks service_link stopped:
// that is the one "the service has stopped" of the program.
//
// Life cycle, as its owner drives it: construct, start(), ... request_stop(),
// join(). stopped() turns true when the thread has ended its work; join()
// then returns at once. The destructor requests the stop and joins.

#include "comm/acquisition.h"
#include "comm/service_channel.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "model/shared_access.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class TModbSerial;

class com_service {
public:
    // Zeroes the service counters and resets service_link (requests left by a
    // service before are completed as stopped). The thread is not running
    // until start(). `master` must outlive the service.
    explicit com_service(TModbSerial& master);
    // Requests the stop and joins.
    ~com_service();
    com_service(const com_service&) = delete;
    com_service& operator=(const com_service&) = delete;

    // Starts the thread once; from now on it serves service_link.
    void start();
    // Cooperative: seen at the top of every loop pass and between chunks; it
    // ends the thread's pause at once.
    void request_stop()
    {
        stop_flag_.store(true, std::memory_order_relaxed);
        service_link.wake();
    }
    bool stop_requested() const { return stop_flag_.load(std::memory_order_relaxed); }
    // Waits until the thread has ended (at once when it never ran).
    void join();
    // The thread has written out the logs and serves nothing any more.
    bool stopped() const { return service_link.stopped(); }
    // The running thread, for diagnostics such as its CPU time.
    std::thread::native_handle_type native_handle() { return thread_.native_handle(); }

    // One step: the next posted request, or the poll of slot current_srvc.
    void service_step();

    // The pause after a step while some slot is polled, and after a round of
    // visits while none is.
    static constexpr std::chrono::milliseconds STEP_PAUSE{1};
    static constexpr std::chrono::milliseconds STEP_IDLE_PAUSE{250};

    // Chunked transfers of `count` registers at register `start` + `offset`:
    // chunks of at most 125 (reading, 2 attempts each) or 123 (writing, 2
    // attempts each). False when `ok` is false, a chunk fails, or the thread
    // was told to terminate; chunks already read stay in `buffer`.
    bool read_block(int32_t addr, int32_t offset, int32_t count, int32_t start, uint16_t* buffer, bool ok);
    bool write_block(int32_t addr, int32_t offset, int32_t count, int32_t start, const uint16_t* buffer,
                     bool ok);

    // Recomputes ind_state/ind_detail of slot current_srvc after its poll.
    void update_indicator();

    // The live block (registers 2000..2124) of the last successful poll.
    uint16_t samples_regs[LIVE_BLOCK_LEN] = {};

private:
    // Splits a transfer of `count` registers from `offset` into chunks of at
    // most `max_chunk`; stops at the first failed chunk or when the thread is
    // told to terminate. transfer(register offset, chunk size, registers done).
    template <typename Transfer>
    bool transfer_chunks(int32_t offset, int32_t count, int32_t max_chunk, Transfer transfer)
    {
        for (int32_t done = 0; done < count;) {
            const int32_t chunk = std::min(count - done, max_chunk);
            if (!transfer(offset + done, chunk, done) || stop_requested())
                return false;
            done += chunk;
            shared_add(srv_stat.req_chunks_done, int32_t(1));
        }
        return true;
    }

    // A slot whose port another program holds: not polled, its port tried
    // again at retry_at.
    struct t_slot_hold {
        bool held = false;
        std::chrono::steady_clock::time_point retry_at;
    };
    // The port of `slot` is locked by another program.
    void note_port_held(int32_t slot);
    // The port of a held slot opened: continue the log after the holder's lines.
    void take_over(int32_t slot);
    void release_hold(int32_t slot);
    // After a round of the eight slots: ports no device in use is on are let go.
    void close_unused_ports();
    // Reads what the holder appended to the slot's day log (at most five
    // times a second unless `now`).
    void follow_held_log(int32_t slot, bool now);

    void Execute();
    // The poll of one slot, in steps: a slot not polled rests; one without
    // a slave address sends nothing; its port is opened (or found held by
    // another program); after a connection loss the status block is read
    // first; then the live block.
    void poll_slot(int32_t slot);
    // A slot not polled: its acquisition ended (`active`: it is in use) or
    // its pending lines retried, the slot idle and its hold released.
    void rest_slot(int32_t slot, bool active);
    // Opens the slot's port for a poll; false when the slot is not polled
    // now (its port is held by another program or did not open).
    bool open_polled_port(int32_t slot);
    // On (re)connection, the status block into read_stat before the live
    // block; false when that read failed.
    bool read_status_on_reconnection(int32_t slot);
    // Reads the live block, updates the connection state and hands the block
    // to sample acquisition.
    void read_live_block(int32_t slot);
    // Runs a bus request and fills in its result; its success.
    bool run_request(service_request& request);
    // The work of each kind of request, for a device whose address is valid.
    bool run(status_request& r);
    bool run(config_read_request& r);
    bool run(config_write_request& r);
    bool run(port_scan_request& r);
    bool run(output_drive_request& r);
    bool run(output_release_request& r);
    bool run(slot_change_request& r);
    // Reads the status block of `slot` into its read_stat and `block`; the
    // chunks not read keep what read_stat held.
    bool read_status(int32_t slot, uint16_t (&block)[STAT_BLOCK_LEN], bool ok);
    // Some slot is to be polled (in use, and logging or capturing).
    static bool polling_any_slot();
    // Opens the port of `slot` with its settings; false when that fails.
    bool setup_slot_port(int32_t slot);
    // setup_slot_port for a request; a port held by another program is noted.
    bool setup_request_port(int32_t slot);

    TModbSerial& modb_;
    std::atomic<bool> stop_flag_{false};
    std::thread thread_;
    t_slot_hold hold_[DEV_COUNT];   // service thread only
};

// The service of the program: created and started by the main window.
extern com_service* com_srv;
