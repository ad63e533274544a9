#pragma once
// upd_in_progress: set while the program itself fills controls, so that the
// change, click and exit handlers of those controls do nothing. Every routine
// that fills controls sets it, lets pending window messages run, and clears it
// (or restores the value it found). User-interface thread only.

extern bool upd_in_progress;
