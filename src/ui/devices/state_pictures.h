#pragma once
// The pictures of the device-state images of the device panels, drawn in
// code at any size and scaling: a grey disc with a bar (acquisition off), a
// red disc with a cross (not connected), an amber triangle with "!"
// (connected, device reports an error) and a green disc with a tick
// (connected).

#include "widgets/drawn_icon.h"

#include <QSize>
#include <cstdint>

// The size of a device-state image in page pixels; the drawing is laid out
// on a square of this many units.
inline constexpr QSize STATE_PICTURE_SIZE{24, 24};

// The drawing for indicator state `ind_state` (IND_ACQ_OFF .. IND_CONNECTED);
// an empty drawing for any other state.
picture_drawing state_picture(int32_t ind_state);
