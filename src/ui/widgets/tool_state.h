#pragma once
// Which tool-bar commands are available at the moment. Each button of the
// main tool bar has one bit; the button shows its active picture while its bit
// is set and its greyed picture otherwise, and its command does nothing while
// the bit is clear. User-interface thread only.

#include <cstdint>

enum tool_bit_t : uint16_t {
    TOOL_LOAD = 0x001,      // tcmd_load: a parameter page or the information page is shown
    TOOL_SAVE = 0x002,      // tcmd_save: as load, and a configuration is at hand
    TOOL_NEW_DEV = 0x004,   // tcmd_new_dev: a device slot is free
    TOOL_RD_CFG = 0x008,    // tcmd_rd_cfg: a device is selected
    TOOL_WR_CFG = 0x010,    // tcmd_wr_cfg: a device is selected
    TOOL_EXP_CSV = 0x020,   // tcmd_exp_exc: a chart page is shown
    TOOL_EXP_BMP = 0x040,   // tcmd_exp_bmp: a chart page is shown
    TOOL_STOP = 0x080,      // tcmd_stop: online page shown, live chart follows
    TOOL_PLAY = 0x100,      // tcmd_play: online page shown, live chart paused
};

constexpr int TOOL_BUTTONS = 9;   // bits 0..8, in the order of the tool bar

extern uint16_t tool_state;

// Sets (on) or clears the bits of mask.
void set_tool_bit(uint16_t mask, bool on);
