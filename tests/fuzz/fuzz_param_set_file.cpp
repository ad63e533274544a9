// Parameter-set files travel between sites by mail and stick, so any bytes
// may arrive as one: file bytes -> decode_text_file -> read_param_set_text.
// It must never crash; a set it refuses leaves the images as they were; a
// set it takes is written and read back to the same words.
//
// The first input byte chooses how the rest reaches the reader: bit 0 clear,
// the bytes are the file as is (the checksum check rejects almost everything);
// bit 0 set, they are the text, stored with a valid end mark and checksum, so
// they reach the field parser.

#include "files/param_set_file.h"
#include "files/text_file.h"
#include "model/common_data.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QByteArray file = (data[0] & 1) ? encode_text_file(QString::fromLatin1(rest)) : rest;
    const std::optional<QString> text = decode_text_file(file);
    if (!text)
        return 0;

    constexpr uint16_t UNTOUCHED = 0xA5C3;
    std::array<uint16_t, PARAM_REGS> param;
    std::array<uint16_t, PROD_REGS> prod;
    param.fill(UNTOUCHED);
    prod.fill(UNTOUCHED);
    if (!read_param_set_text(*text, param.data(), prod.data())) {
        const auto untouched = [](uint16_t w) { return w == UNTOUCHED; };
        if (!std::all_of(param.begin(), param.end(), untouched) || !std::all_of(prod.begin(), prod.end(), untouched))
            std::abort();
        return 0;
    }

    std::array<uint16_t, PARAM_REGS> param_again{};
    std::array<uint16_t, PROD_REGS> prod_again{};
    const QString written = param_set_text(param.data(), prod.data());
    const std::optional<QString> reread = decode_text_file(encode_text_file(written));
    if (!reread || !read_param_set_text(*reread, param_again.data(), prod_again.data()))
        std::abort();
    if (param_again != param || prod_again != prod)
        std::abort();
    return 0;
}
