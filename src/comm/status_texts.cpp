/*
 * Turns the newest sample of a device and its status block into display text. status_word,
 * raw_word and error_word split the packed words into their fields, and decode_status calls each
 * formatter once to fill a t_status_texts.
 */
#include "comm/status_texts.h"

#include "files/texts.h"
#include "model/fixed_point.h"
#include "model/message_numbers.h"

namespace {

QString hex2(unsigned v)
{
    // Upper-case hex without a prefix, padded to two digits: 10 gives "0A".
    return QString::number(v, 16).toUpper().rightJustified(2, u'0');
}

}

QString format_measured(float cal_val, uint16_t status, const QStringList& units)
{
    const status_word word{status};
    QString text = format_fixed(cal_val, word.decimals());
    const int unit = word.unit();
    // A unit index past the list leaves the number without a unit instead of indexing outside the
    // list.
    if (unit < units.size())
        text += u' ' + units[unit];
    return text;
}

QString format_temperature(int32_t temp, uint16_t status)
{
    int32_t t = temp;
    QString unit = QStringLiteral(" °C");
    if (status_word{status}.temp_fahrenheit()) {
        // Tenths of °C to tenths of °F: 250 (25.0 °C) gives 250 * 18 / 10 + 320 = 770, shown as
        // 77.0 °F.
        t = t * 18 / 10 + 320;   // integer division truncating toward zero
        unit = QStringLiteral(" °F");
    }
    return int_to_fixed(t, 1) + unit;
}

QString format_firmware(uint16_t v)
{
    const int minor = v % 100;
    QString text = QString::number(v / 100);
    // A minor part below 10 takes a leading zero: 105 gives minor 5 and "1.05", while 110 gives
    // "1.10".
    text += minor > 9 ? u'.' + QString::number(minor) : QStringLiteral(".0") + QString::number(minor);
    return text;
}

QString format_error_code(uint16_t status_2)
{
    const error_word word{status_2};
    return hex2(word.low_byte()) + u'/' + hex2(word.high_byte());
}

QString product_name(const uint16_t* read_prod, int p)
{
    const int first = prod_word_idx(p, PRD_NAME);
    // A negative index means p has no product record; blanks of the full name length keep the
    // column width.
    if (first < 0)
        return QString(REG_TEXT_LEN, u' ');
    return regs_to_text(read_prod + first);
}

QString sensor_number(const uint16_t* read_stat)
{
    return QString::number(regs_to_u32(read_stat + STAT_SENSOR_NUM));
}

t_status_texts decode_status(const t_last_dev_data& d, const uint16_t* read_stat, const QStringList& units)
{
    t_status_texts t;
    t.meas_val = format_measured(d.cal_val, d.status, units);
    const raw_word raw{d.raw};
    t.raw_val = QString::number(raw.count());
    t.temp_val = format_temperature(d.temp, d.status);
    t.al1_val = raw.alarm(1) ? QStringLiteral("On") : QStringLiteral("Off");
    t.al2_val = raw.alarm(2) ? QStringLiteral("On") : QStringLiteral("Off");
    // A system error outranks a sensor error when both bits are set.
    if (raw.system_error())
        t.stat = get_msg_text(MSG_SYSTEM_ERROR);
    else if (raw.sensor_error())
        t.stat = get_msg_text(MSG_SENSOR_ERROR);
    else
        t.stat = get_msg_text(MSG_CONNECTED);
    t.err_code = format_error_code(d.status_2);
    t.firmware = format_firmware(read_stat[STAT_FW_VERSION]);
    return t;
}
