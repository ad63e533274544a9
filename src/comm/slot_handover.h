#pragma once
// Handing device slots between the user interface and the service thread.
// Before the user interface rewrites the connection settings of slots the
// service uses (a new description, port, address or log folder; the slots
// that move down when a device is removed), the service lets go of them, and
// afterwards it takes them back. Each step is one slot change posted through
// service_link and run by the service between two of its steps, so it never
// meets a poll of the slot half-way; the poster waits for its completion with
// `wait` (the window passes one that keeps painting).
//
// Slot sets: bit i stands for slot i.

#include "comm/service_channel.h"

#include <cstdint>
#include <functional>

// Switches acquisition off for the slots in `slot_set`; the samples a slot in
// use has buffered so far are appended to its log under the names it has now.
// Returns the previous log_active flags of those slots.
uint8_t pause_acquisition(uint8_t slot_set, const request_wait& wait = block_on);

// Marks the slots in `slot_set` not in use. From then on the service writes
// nothing of them but their connection state (idle) and reads nothing of them
// but the calibration flag, until resume_slots. Pause their acquisition first:
// a slot not in use is not appended to its log.
void withdraw_slots(uint8_t slot_set, const request_wait& wait = block_on);

// Hands the slots in `slot_set` back in use, with acquisition on for those
// in `logging_set`. The service sees everything the caller wrote before.
void resume_slots(uint8_t slot_set, uint8_t logging_set, const request_wait& wait = block_on);
