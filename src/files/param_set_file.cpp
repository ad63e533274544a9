/*
 * Turns a parameter image and a product image into the "|"-separated text of a parameter-set file,
 * and reads that text back. The reader consumes fields from the front with split_first. It fills
 * local copies and writes the caller's arrays only after every field has been read.
 */
#include "files/param_set_file.h"

#include "files/texts.h"

#include <algorithm>
#include <array>

namespace {

// Takes the next field as an integer and keeps its low 16 bits.
bool take_word(QString& rest, uint16_t& word)
{
    // Consumes the field even when it then fails to parse.
    const QString field = split_first(rest);
    bool ok = false;
    const qlonglong value = field.toLongLong(&ok);
    if (!ok)
        return false;
    // The cast to uint64_t followed by the mask keeps the low 16 bits for negative values too:
    // 65536 gives 0, and -2 gives 65534.
    word = static_cast<uint16_t>(static_cast<uint64_t>(value) & 0xFFFF);
    return true;
}

}

QString param_set_text(const uint16_t* param, const uint16_t* prod)
{
    QString text;
    // The reservation is only a size estimate of up to 8 characters per word plus the header;
    // exceeding it is harmless.
    text.reserve(8 * (PARAM_REGS + PROD_REGS) + 32);
    text += PARAM_SET_ID;
    text += u'|';
    text += PARAM_SET_FORMAT;
    text += u'|';
    for (int i = 0; i < PARAM_REGS; ++i)
        text += QString::number(param[i]) + u'|';
    for (int i = 0; i < PROD_REGS; ++i)
        text += QString::number(prod[i]) + u'|';
    return text;
}

bool read_param_set_text(QString text, uint16_t* param, uint16_t* prod)
{
    // Each split_first call takes one field, so the identifier is compared first and the format
    // field second.
    if (split_first(text) != PARAM_SET_ID || split_first(text) != PARAM_SET_FORMAT)
        return false;
    std::array<uint16_t, PARAM_REGS> new_param{};
    std::array<uint16_t, PROD_REGS> new_prod{};
    for (uint16_t& word : new_param) {
        if (!take_word(text, word))
            return false;
    }
    for (uint16_t& word : new_prod) {
        if (!take_word(text, word))
            return false;
    }
    // Reached only when all PARAM_REGS + PROD_REGS fields were read, so a failure above leaves
    // param and prod untouched.
    std::copy(new_param.begin(), new_param.end(), param);
    std::copy(new_prod.begin(), new_prod.end(), prod);
    return true;
}
