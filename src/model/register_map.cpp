#include "model/register_map.h"

#include <bit>

uint32_t regs_to_u32(const uint16_t* regs)
{
    return uint32_t(regs[0]) | (uint32_t(regs[1]) << 16);
}

int32_t regs_to_i32(const uint16_t* regs)
{
    return static_cast<int32_t>(regs_to_u32(regs));
}

float regs_to_float(const uint16_t* regs)
{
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
    QString text(len, QChar(u' '));
    for (int i = 0; i < len; ++i) {
        if (regs[i] != 0)
            text[i] = QChar(regs[i]);
    }
    return text;
}

void text_to_regs(const QString& text, uint16_t* regs, int len)
{
    for (int i = 0; i < len; ++i)
        regs[i] = i < text.size() ? text[i].unicode() : u' ';
}

QString serial_number_text(const uint16_t* regs)
{
    QString text = regs_to_text(regs, REG_TEXT_LEN);
    while (!text.isEmpty() && text.front().unicode() <= u' ')
        text.remove(0, 1);
    while (!text.isEmpty() && text.back().unicode() <= u' ')
        text.chop(1);
    return text;
}
