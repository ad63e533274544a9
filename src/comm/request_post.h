#pragma once
// The user-interface side of the request handshake with the service thread:
// write the request's parameters, then post the code in data_req; for the
// configuration, status and port-scan requests wait until the service has
// handed data_req back and read the result from req_stat.

#include "model/common_data.h"

#include <functional>

// Posts `request` for device slot `slot` and returns at once. For
// REQR_PWM_ENA the slot's status_read is cleared first; for REQR_COMM_LIST
// req_stat is reset to REQS_IDLE.
void post_request(dev_request_t request, int32_t slot);

// Posts REQR_PWM_SET with the manual output value and mode bits.
void post_pwm_set(int32_t slot, uint16_t value, uint16_t dis_mode);

// Posts `request` and waits in 1 ms sleeps until data_req no longer holds it;
// `each_wait` runs after every sleep (the user interface keeps its busy cursor
// there). Returns req_stat: REQS_READY or REQS_ERROR; REQS_ERROR also when
// the program's service thread has ended (service_has_stopped), which would
// never answer.
dev_req_stat_t post_request_and_wait(dev_request_t request, int32_t slot,
                                     const std::function<void()>& each_wait = {});

// Waits up to `timeout_ms` until no request is pending (data_req idle). True
// when none is. A request posted while the service executes another would be
// overwritten when the service hands data_req back, so posts that do not wait
// for their outcome wait for this first.
bool wait_data_req_idle(int timeout_ms, const std::function<void()>& each_wait = {});

// Waits up to `timeout_ms` for the slot's status_read to become true (the
// outcome of REQR_PWM_ENA). True when it did; false at once when the service
// thread has ended.
bool wait_status_read(int32_t slot, int timeout_ms, const std::function<void()>& each_wait = {});
