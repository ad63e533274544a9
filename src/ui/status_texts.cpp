/*
 * Turns a device's readings and status words into display texts; decode_status builds them all for
 * one sample, and product_name reads a name out of the product table by fixed word offsets.
 */
#include "status_texts.h"

#include "files/texts.h"
#include "model/fixed_point.h"

namespace {

// The product table holds 24 records of 72 words each; a name is the 12 words from word 24 of its
// record on.
constexpr int PROD_RECORDS = 24;
constexpr int PROD_RECORD_WORDS = 72;
constexpr int PROD_NAME_WORD = 24;
constexpr int PROD_NAME_LEN = 12;

constexpr int MSG_CONNECTED = 18;
constexpr int MSG_SENSOR_ERROR = 42;
constexpr int MSG_SYSTEM_ERROR = 43;

QString hex2(unsigned v)
{
    return QString::number(v, 16).toUpper().rightJustified(2, u'0');
}

}

QString format_measured(float cal_val, uint16_t status, const QStringList& units)
{
    // Bits 8–9 of status give the decimals and bits 6–7 the unit index, so status 0x0240 gives two
    // decimals and units[1]; an index past the list adds no unit.
    QString text = float_to_text((status >> 8) & 3, cal_val);
    const int unit = (status >> 6) & 3;
    if (unit < units.size())
        text += u' ' + units[unit];
    return text;
}

QString format_temperature(int32_t temp, uint16_t status)
{
    int32_t t = temp;
    QString unit = QStringLiteral(" °C");
    if (status & STATUS_FAHRENHEIT) {
        // Values are in tenths: 215 (21.5 °C) gives 215*18/10+320 = 707, shown as 70.7 °F.
        t = t * 18 / 10 + 320;   // integer division truncating toward zero
        unit = QStringLiteral(" °F");
    }
    return int_to_fixed(t, 1) + unit;
}

QString format_firmware(uint16_t v)
{
    const int minor = v % 100;
    QString text = QString::number(v / 100);
    // The minor part always takes two digits: 305 gives 3.05, 312 gives 3.12.
    text += minor > 9 ? u'.' + QString::number(minor) : QStringLiteral(".0") + QString::number(minor);
    return text;
}

QString format_error_code(uint16_t status_2)
{
    // The low byte comes first: 0x1A02 gives 02/1A.
    return hex2(status_2 & 0xFF) + u'/' + hex2(status_2 >> 8);
}

QString product_name(const uint16_t* read_prod, int p)
{
    // Always 12 characters; zero words and a record number out of range leave spaces.
    QString name(PROD_NAME_LEN, u' ');
    if (p < 0 || p >= PROD_RECORDS)
        return name;
    const uint16_t* words = read_prod + PROD_RECORD_WORDS * p + PROD_NAME_WORD;
    for (int i = 0; i < PROD_NAME_LEN; ++i) {
        if (words[i] != 0)
            name[i] = QChar(words[i]);
    }
    return name;
}

QString sensor_number(const uint16_t* read_stat)
{
    const uint32_t n = uint32_t(read_stat[STAT_SENSOR_NO_LO]) | (uint32_t(read_stat[STAT_SENSOR_NO_HI]) << 16);
    return QString::number(n);
}

t_status_texts decode_status(const t_last_dev_data& d, const uint16_t* read_stat, const QStringList& units)
{
    t_status_texts t;
    t.meas_val = format_measured(d.cal_val, d.status, units);
    t.raw_val = QString::number(d.raw & RAW_COUNT_MASK);
    t.temp_val = format_temperature(d.temp, d.status);
    t.al1_val = (d.raw & RAW_ALARM_1) ? QStringLiteral("On") : QStringLiteral("Off");
    t.al2_val = (d.raw & RAW_ALARM_2) ? QStringLiteral("On") : QStringLiteral("Off");
    // A system error outranks a sensor error.
    if (d.raw & RAW_SYSTEM_ERR)
        t.stat = get_msg_text(MSG_SYSTEM_ERROR);
    else if (d.raw & RAW_SENSOR_ERR)
        t.stat = get_msg_text(MSG_SENSOR_ERROR);
    else
        t.stat = get_msg_text(MSG_CONNECTED);
    t.err_code = format_error_code(d.status_2);
    t.firmware = format_firmware(read_stat[STAT_FIRMWARE]);
    return t;
}
