#pragma once
// The configuration being edited (the selected device's images, or the
// off-line images when no device is selected) as the text of a parameter-set
// file, and such a text stored into it. The window's save and load commands
// (ui/param_set_commands.h) choose the file and report the outcome.

#include <QString>

// The file text of the configuration being edited.
QString build_param_set();

// Checks a file text and stores it: with no device selected into both
// off-line images (the off-line set becomes valid, product 1 is edited),
// else into both images of the selected device (its configuration counts as
// read; its edited product stays). False when the text is not a parameter
// set; nothing is stored then.
bool store_param_set(const QString& text);
