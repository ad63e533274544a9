#pragma once
// Saving and loading parameter sets: the configuration being edited (the
// selected device's edit image, or the off-line image when no device is
// selected) to and from a "qcfg" file chosen by the operator. The file text
// and its storing are files/edited_param_set.h; these commands add the file
// choice and the messages.

// Asks for a file (with the overwrite question) and writes the configuration
// being edited to it. An off-line set then counts as unchanged. Shows
// "Parameter set saved" and returns true when the file was written; a failed
// write leaves an existing file as it was.
bool save_param_set();

// Asks for a file and loads it. True when a set was loaded ("Parameter set
// loaded" has been shown); the caller refreshes the pages then. A file that
// is not a parameter set shows message 80 and changes nothing; a file
// without a valid checksum ends the load without a message.
bool load_param_set();
