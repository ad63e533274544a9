#pragma once
// Moving a transmitter's configuration between the device and the edit image:
// reading it, writing it back after the serial-number check, and asking
// whether pending changes are to be written. The bus work is done by the
// service thread; the transfer posts one request at a time, waits for it
// through the function it is given (the main window's keeps the window
// painted; without one it blocks) and takes what was read from the request
// itself. Whether the edit image has changed is config_changed
// (model/edited_config.h).

#include "comm/service_channel.h"
#include "model/common_data.h"

#include <functional>

class config_transfer {
public:
    struct hooks {
        request_wait wait_request;            // default: block_on
        std::function<void()> refresh_pages;  // after a read: the pages show the images
        std::function<bool()> save_param_set; // off-line "write": default save_param_set()
    };

    explicit config_transfer(hooks h = {});

    // Reads the device's configuration into both images; the edited product
    // becomes product 1. False (and param_read false) on failure.
    bool read_config(int slot);
    // Writes the edit image after the serial-number check; message 7 on
    // success, message 8 on any failure (also when the operator declines the
    // serial-number question).
    bool write_config(int slot);
    // Offers with message `msg_no` to write the changes of the configuration
    // being edited (always with `force`); off-line the offer saves a parameter
    // set. False tells the caller to stop: the write failed or the save did
    // not happen.
    bool confirm_write(int msg_no, bool force);

private:
    hooks hooks_;
};
