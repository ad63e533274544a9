#pragma once
// The configuration being edited: with a device selected (slot 0..7) that
// device's read and edit images, with none (slot -1) the off-line images held
// in m_stat itself. It is valid when the device's configuration has been read,
// or off-line when a parameter set has been loaded.

#include <cstdint>

struct t_edited_config {
    uint16_t* read_param;
    uint16_t* read_prod;
    uint16_t* edit_param;
    uint16_t* edit_prod;
    int32_t* ed_prod_id;   // the product shown on the product page
    bool valid;
};

// The configuration that `slot` (normally m_stat.dev_selected) edits; a slot
// outside 0..7 stands for the off-line configuration.
t_edited_config edited_config(int32_t slot);

// A configuration as read (`param`: parameter words 0..83, `prod`: product
// words 0..1727, the blocks of a configuration read) into the edit images of
// device slot `slot`, as copy_read_to_edit copies its read images.
void copy_to_edit(int32_t slot, const uint16_t* param, const uint16_t* prod);

// True when the edit image of `slot`'s configuration (-1: off-line) differs
// from the image last read, written, loaded or saved: parameter words 0..83,
// then product words 0..1727.
bool config_changed(int32_t slot);
