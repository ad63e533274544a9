#pragma once
// Before the user interface rewrites the connection settings of device slots
// that the service thread is using (a new description, port, address or log
// folder; the slots that move down when a device is removed), it lets the
// service finish with them: acquisition of those slots is switched off, and the
// service, visiting every slot in turn, appends their pending samples to the
// log files under the names they had and from then on leaves their settings
// alone (it reads the description and the log folder only while it has new
// samples to append). The caller then rewrites the settings and switches
// acquisition back on as it wants it.
//
// Without a running service (com_srv) nothing is waited for.

#include <chrono>
#include <cstdint>

// Longest wait for the service's round. A round takes one poll per slot; the
// limit only matters when the service hangs.
inline constexpr std::chrono::milliseconds ACQUISITION_PAUSE_DEADLINE{10000};

// Switches log_active off for every slot in `slot_set` (bit i = slot i) and waits
// until the service has visited each slot once since. Returns the previous
// log_active flags of those slots (bit i = slot i).
uint8_t pause_acquisition(uint8_t slot_set, std::chrono::milliseconds deadline = ACQUISITION_PAUSE_DEADLINE);

// Marks the slots in `slot_set` not in use and waits until the service step
// under way has ended. From then on the service writes nothing of those slots
// but their connection state (idle) and reads nothing of them but the
// calibration flag, until the caller marks them in use again. Pause their
// acquisition first: a slot not in use is not appended to its log.
void withdraw_slots(uint8_t slot_set, std::chrono::milliseconds deadline = ACQUISITION_PAUSE_DEADLINE);

// Hands the settings and run-time state written so far over to the service:
// the next step the service begins sees all of them (the idle request is
// stored again with release order, and the service loads it with acquire
// order at the start of every step). Waits until such a step has begun, so
// the caller may then switch slots on. Without a running service it returns
// at once.
void publish_to_service(std::chrono::milliseconds deadline = ACQUISITION_PAUSE_DEADLINE);
