/*
 * Stores the tool-bar bits; set_tool_bit changes every bit of a mask at once.
 */
#include "widgets/tool_state.h"

uint16_t tool_state = 0;

void set_tool_bit(uint16_t mask, bool on)
{
    if (on)
        tool_state = static_cast<uint16_t>(tool_state | mask);
    else
        tool_state = static_cast<uint16_t>(tool_state & ~mask);
}
