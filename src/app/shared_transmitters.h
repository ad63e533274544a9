#pragma once
// Two logger instances on one computer with the same transmitter in their
// settings: only one of them can hold its port, and the other follows and
// publishes the same samples under its own name. Found by reading the
// settings files of the other instances' folders (and the plain one) and
// comparing their polled devices with ours: the same serial number, or the
// same serial device (COMn links of each folder followed) and address.

#include <QString>
#include <QStringList>

// One line per device of ours that another settings folder also polls,
// naming the other logger ("quil-logger" or "quil-logger@NAME") and its
// settings file. The folders looked at are the plain settings folder and
// every "<plain folder>@NAME" beside it, less our own settings_folder().
QStringList shared_transmitter_problems();
