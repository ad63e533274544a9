#pragma once
// Puts the records the user interface and the service thread share back to
// the state of a program that has just started without a settings file: no
// devices, no configuration read or edited, nothing requested, User level.
// For window tests, which build a fresh main window on top of them.

void reset_shared_records();
