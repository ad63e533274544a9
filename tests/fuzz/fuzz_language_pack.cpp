// Feeds arbitrary bytes to the language-pack reader. A pack that is accepted
// must come back unchanged when written out and read again.

#include "files/language_pack.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    text_set texts;
    if (parse_lng_pack(bytes, texts) != lng_pack_status::ok)
        return 0;

    const QString sum = lng_checksum_text(lng_checksum(texts));
    text_set again;
    if (parse_lng_pack(encode_lng_pack(texts, sum), again) != lng_pack_status::ok || again != texts)
        std::abort();
    return 0;
}
