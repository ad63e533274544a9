// Feeds arbitrary bytes to the log line reader. The word-at-a-time path must
// agree with the plain one (split into lines, decode each, leave out bad lines
// and slots that do not go up) on every record and on what was left out, and a record that is accepted must encode back to the
// characters it came from, up to the case of the digits.

#include "files/log_line.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

bool same(const t_log_record& a, const t_log_record& b)
{
    return a.index == b.index && a.temp == b.temp && a.raw == b.raw && a.cal_bits == b.cal_bits;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    std::vector<t_log_record> fast;
    const t_log_scan fast_scan = for_each_log_record(text, [&](const t_log_record& r) { fast.push_back(r); });

    std::vector<t_log_record> plain;
    t_log_scan plain_scan;
    int64_t last = -1;
    log_line_splitter lines(text);
    std::string_view line;
    while (lines.next(line)) {
        if (line.empty() || line.find_first_of("\r\n") != std::string_view::npos)
            std::abort();
        t_log_record r;
        log_read_code code = decode_log_line(line, r);
        if (code == LOGRD_OK && int64_t(r.index) <= last)
            code = LOGRD_ORDER;
        if (code != LOGRD_OK) {
            plain_scan.skip(code);
            continue;
        }
        last = r.index;
        if (r.index > LOG_MAX_INDEX)
            std::abort();
        char again[LOG_LINE_LEN];
        encode_log_line(again, r.index, r.temp, r.raw, r.cal_bits);
        for (int i = 0; i < LOG_LINE_LEN; ++i)
            if (std::toupper(static_cast<unsigned char>(line[size_t(i)])) != again[i])
                std::abort();
        plain.push_back(r);
    }

    if (fast_scan != plain_scan || fast.size() != plain.size())
        std::abort();
    for (size_t i = 0; i < fast.size(); ++i)
        if (!same(fast[i], plain[i]))
            std::abort();
    return 0;
}
