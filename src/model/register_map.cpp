/*
 * Converts between register words and 32-bit values, floats and texts. Serial numbers go through
 * shared_load and shared_store, since the service thread may touch those words, and are trimmed
 * with trim_serial both when read and when stored, so stored and compared forms match.
 */
#include "model/register_map.h"

#include "model/shared_access.h"

#include <bit>

namespace {

// Characters up to the blank (control characters included) do not count at
// either end of a serial number.
QString trim_serial(const QString& text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    // Both ends stop at `first`, so a text of only blanks gives an empty result.
    while (first < last && text[first].unicode() <= u' ')
        ++first;
    while (last > first && text[last - 1].unicode() <= u' ')
        --last;
    return text.mid(first, last - first);
}

}

uint32_t regs_to_u32(const uint16_t* regs)
{
    // Lower register holds bits 0..15: {0x5678, 0x1234} gives 0x12345678.
    return uint32_t(regs[0]) | (uint32_t(regs[1]) << 16);
}

int32_t regs_to_i32(const uint16_t* regs)
{
    return static_cast<int32_t>(regs_to_u32(regs));
}

float regs_to_float(const uint16_t* regs)
{
    // Reinterprets the 32 bits as the float's bit pattern; nothing is converted.
    return std::bit_cast<float>(regs_to_u32(regs));
}

void u32_to_regs(uint32_t value, uint16_t* regs)
{
    regs[0] = static_cast<uint16_t>(value & 0xFFFF);
    regs[1] = static_cast<uint16_t>(value >> 16);
}

void float_to_regs(float value, uint16_t* regs)
{
    u32_to_regs(std::bit_cast<uint32_t>(value), regs);
}

QString regs_to_text(const uint16_t* regs, int len)
{
    // Starting from blanks means a zero register needs no write of its own.
    QString text(len, QChar(u' '));
    for (int i = 0; i < len; ++i) {
        if (regs[i] != 0)
            text[i] = QChar(regs[i]);
    }
    return text;
}

void text_to_regs(const QString& text, uint16_t* regs, int len)
{
    // Characters past len are dropped; a shorter text is padded with blanks.
    for (int i = 0; i < len; ++i)
        regs[i] = i < text.size() ? text[i].unicode() : u' ';
}

QString serial_number_field(const uint16_t* regs)
{
    QString text(SERNUM_LEN, QChar(u' '));
    for (int i = 0; i < SERNUM_LEN; ++i) {
        // Each word is loaded on its own, so a concurrent write can mix old and new characters.
        if (const uint16_t reg = shared_load(regs[i]))
            text[i] = QChar(reg);
    }
    return text;
}

QString serial_number_text(const uint16_t* regs)
{
    return trim_serial(serial_number_field(regs));
}

void set_serial_number(uint16_t* regs, const QString& text)
{
    // Trims first, then pads or cuts to 12: "  AB12 " stores "AB12" and eight blanks.
    const QString serial = trim_serial(text).leftJustified(SERNUM_LEN, u' ', true);
    for (int i = 0; i < SERNUM_LEN; ++i)
        shared_store(regs[i], serial[i].unicode());
}
