#pragma once
// The USB serial adapters present, as udev lists them under
// /dev/serial/by-id: one link per adapter whose name stays the same whatever
// order the adapters were plugged in (vendor, product and serial number of
// the adapter), pointing at today's device node (/dev/ttyUSB0 ...).

#include <QList>
#include <QString>

struct t_usb_adapter {
    QString link;          // the stable path, /dev/serial/by-id/usb-...
    QString node;          // the device node it points at now, /dev/ttyUSB1
    QString description;   // vendor and product name, serial number
};

// The folder of the stable links, /dev/serial/by-id. Tests point it at a
// temporary folder; an empty text restores the default.
QString by_id_root();
void set_by_id_root(const QString& folder);

// The folder of the kernel's device descriptions, /sys. Tests point it at a
// temporary tree; an empty text restores the default.
void set_sysfs_root(const QString& folder);

// The adapters present, sorted by link name. None when the folder is missing
// (no adapter plugged in since boot).
QList<t_usb_adapter> usb_adapters();

// "FTDI FT232R USB UART (A50285BI)": the manufacturer, product and serial
// number the kernel reports for the adapter behind `node`; when it reports
// none, the name of the link with its bus prefix and interface suffix taken
// away and "_" shown as blanks.
QString adapter_description(const QString& link, const QString& node);

// True when `path` lies in the by-id folder (a stable adapter name).
bool is_by_id_path(const QString& path);

// What port `com_num` is, for the operator: for a port bound to an adapter's
// stable link, the adapter's description, followed by " - absent" while the
// adapter is unplugged; otherwise the device path (com_device_name).
QString com_port_note(int com_num);

// The port number bound to the stable link `link`, 0 when none.
int com_bound_to(const QString& link);
