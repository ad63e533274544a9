#pragma once
// The texts of the status group: the newest sample of the selected device
// decoded into the values the operator reads beside the device list.

#include "model/common_data.h"
#include "model/register_map.h"

#include <QString>
#include <QStringList>
#include <cstdint>

struct t_status_texts {
    QString meas_val;   // measured value with its decimals and unit
    QString raw_val;    // raw count
    QString temp_val;   // temperature in the device's unit
    QString al1_val;    // "On" / "Off"
    QString al2_val;
    QString stat;       // "System error", "Sensor error" or "Connected"
    QString err_code;   // "LL/HH", two hex digits each
    QString firmware;   // "1.05"
};

// Everything the status group shows for a connected device. `units` are the
// unit names in item order (a unit index beyond them shows no unit).
t_status_texts decode_status(const t_last_dev_data& d, const uint16_t* read_stat, const QStringList& units);

// "%1.<d>f" of the measured value with d = status bits 8..9, then " " and the unit.
QString format_measured(float cal_val, uint16_t status, const QStringList& units);
// Tenths of a degree Celsius, converted to Fahrenheit when status bit 5 is set.
QString format_temperature(int32_t temp, uint16_t status);
// Version x 100 as "major.minor": 105 gives "1.05", 7 gives "0.07".
QString format_firmware(uint16_t v);
// Low byte "/" high byte, two upper-case hex digits each.
QString format_error_code(uint16_t status_2);
// The 12-character name of product p (words 72p + 24 .. 72p + 35 of the
// product block, a zero word shown as a blank). Products beyond the 24 records
// of the block have no name and show twelve blanks.
QString product_name(const uint16_t* read_prod, int p);
// Status words 78 (low) and 79 (high) as an unsigned decimal number.
QString sensor_number(const uint16_t* read_stat);
