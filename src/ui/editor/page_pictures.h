#pragma once
// Pictures the parameter pages draw for themselves: the timing diagram of the
// batch mode beside its three times, and the glyph of the calibration
// diagram button.

#include <QIcon>
#include <QPixmap>
#include <QSize>

// The batch cycle: the batch input, the measured value and the output value,
// with the start delay ts, the end margin te and the end delay tv marked.
QPixmap batch_timing_picture(QSize size);

// A small chart with a rising line.
QIcon calibration_diagram_icon();
