#pragma once
// Saving and loading parameter sets: the configuration being edited (the
// selected device's edit image, or the off-line image when no device is
// selected) to and from a "qcfg" file chosen by the operator.

#include <QString>

// The file text of the configuration being edited.
QString build_param_set();

// Checks a file text and stores it: with no device selected into both
// off-line images (the off-line set becomes valid, product 1 is edited),
// else into both images of the selected device (its configuration counts as
// read; its edited product stays). Message 80 and false when the text is not
// a parameter set; nothing is stored then.
bool parse_param_set(const QString& text);

// Asks for a file (with the overwrite question) and writes the configuration
// being edited to it. An off-line set then counts as unchanged. Shows
// "Parameter set saved" and returns true when the file was written; a failed
// write leaves an existing file as it was.
bool save_param_set();

// Asks for a file and loads it. True when a set was loaded ("Parameter set
// loaded" has been shown); the caller refreshes the pages then. A file
// without a valid checksum ends the load without a message.
bool load_param_set();
