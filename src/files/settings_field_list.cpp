/*
 * Reads and writes the settings file's "|" field list one field at a time, in a fixed order. The
 * reader keeps the text still unread and consumes one field per call, so the calls must match the
 * writer's order. A field that fails to parse still moves the reader on. The writer counts what it
 * appends, so a caller can check the field total.
 */
#include "files/settings_field_list.h"

#include "files/stored_numbers.h"
#include "files/stored_text.h"
#include "files/texts.h"

namespace {
constexpr char16_t SEPARATOR = u'|';
}

QString settings_field_reader::text()
{
    return split_first(rest_);
}

bool settings_field_reader::boolean(bool dflt)
{
    // The field is taken before it is tested, so a bad value still advances the list.
    const QString field = text();
    if (field == u"1")
        return true;
    if (field == u"0")
        return false;
    return dflt;
}

std::optional<int32_t> settings_field_reader::integer()
{
    return parse_stored_int(text());
}

int32_t settings_field_reader::integer(int32_t dflt)
{
    return integer().value_or(dflt);
}

uint16_t settings_field_reader::word(uint16_t dflt)
{
    const std::optional<int32_t> value = integer();
    // This range check falls back to the default instead of masking: 70000 or -1 gives `dflt`.
    if (!value || *value < 0 || *value > 0xFFFF)
        return dflt;
    return static_cast<uint16_t>(*value);
}

std::optional<float> settings_field_reader::real(QChar dec_sep)
{
    return parse_stored_float(text(), dec_sep);
}

void settings_field_reader::skip(int count)
{
    // Discards `count` fields.
    for (int i = 0; i < count; ++i)
        text();
}

void settings_field_writer::append(const QString& field)
{
    // The separator follows every field, the last one included, to match the file format.
    list_ += field;
    list_ += SEPARATOR;
    ++count_;
}

void settings_field_writer::text(const QString& value)
{
    append(make_storable_text(value));
}

void settings_field_writer::boolean(bool value)
{
    append(value ? QStringLiteral("1") : QStringLiteral("0"));
}

void settings_field_writer::integer(int32_t value)
{
    // A decimal int32 is only a sign and digits, so it cannot break the file and needs no
    // make_storable_text.
    append(QString::number(value));
}

void settings_field_writer::real(float value, QChar dec_sep)
{
    // The separator passed in could be any character, so the formatted number goes through
    // make_storable_text as well.
    append(make_storable_text(format_stored_float(value, dec_sep)));
}

void settings_field_writer::empty(int count)
{
    // Each empty field still adds a separator and counts toward count().
    for (int i = 0; i < count; ++i)
        append(QString());
}
