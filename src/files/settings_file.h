#pragma once
// The settings file "\DODureva.cfg": 293 fields, read at start-up (and by the
// logger at each reload) and written by the window at shutdown and whenever
// its device list changes.
//
//   1-2      grid selection of the live / off-line chart ("1", "2", else "0")
//   3-4      raw axis inverted          5-6   decimal places of scaled values
//   7-8      export decimal and field separator
//   9-15     empty
//   16       USB mask: bit i = use_usb of device slot i
//   17-80    device slots 0-7: active, log_active, addr, com_num, baud_idx,
//            parity, tag, log_dir
//   81-168   live chart channels 0-7: active, displayed, sample_file, tag,
//            dev_idx, meas_mode, filt_pt, filt_med, filt_screw, line_thk, color
//   169-256  the same for the off-line chart channels
//   257-264  serial number of each device slot (status registers 66-77)
//   265      current language       266  last page
//   267-268  temperature unit item of the live / off-line chart
//   269-278  live default scale set: h, t, r minimum and maximum (one
//            decimal), grid selection, time-scale index, view length, valid
//   279-288  the same for the off-line chart
//   289-293  main window maximised, top, left, width, height
//
// A field that is missing or cannot be converted takes its default; an empty
// or damaged file gives all defaults.

#include "files/cfg_text_file.h"
#include "files/settings_extra.h"
#include "model/common_data.h"

#include <QChar>
#include <QString>

#include <vector>

inline constexpr int SETTINGS_FIELD_COUNT = 293;

// The settings text from common_setup, the serial registers of m_stat and
// `extra`. Channel tags pass safe_name; every text field is made storable.
QString settings_to_text(const t_settings_extra& extra, QChar dec_sep);

// Applies a settings text to common_setup, the serial registers of m_stat and
// `extra` (charts and placement), field by field with the defaults of the
// format.
void settings_from_text(const QString& text, t_settings_extra& extra, QChar dec_sep);

// A device slot as a settings text stores it, and the serial number kept
// for it (empty when none).
struct t_stored_device {
    t_dev_conn conn;
    QString serial;
};

// The device slots of a settings text (another settings folder's file),
// read as settings_from_text reads them but into the result only: no
// global record changes.
std::vector<t_stored_device> devices_from_settings_text(const QString& text);

// Start-up, before the service thread runs (it reads the serial registers):
// reads the service-mode file (service_mode.h) and then the settings file.
// `dec_sep` is the regional decimal separator. A damaged file gives the
// defaults and is set aside before anything can be saved over it (or left
// where it is, as `handling` says); the returned list names those files and
// what is wrong with them, for the start-up report and a message.
std::vector<t_set_aside_file> load_settings(t_settings_extra& extra, QChar dec_sep,
                                            damaged_cfg_file handling = damaged_cfg_file::set_aside);

// Shutdown, after the service thread has ended: writes the settings file. A
// failure has been shown to the operator when this returns false; the
// previous file is then still whole.
bool save_settings(const t_settings_extra& extra, QChar dec_sep);
