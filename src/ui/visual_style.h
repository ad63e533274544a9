#pragma once
// The look of the program: a light slate theme over the Fusion style, the
// same on every desktop.

class QApplication;

void apply_visual_style(QApplication& app);
