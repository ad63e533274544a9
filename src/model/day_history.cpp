/*
 * Keeps the flag that says whether day history is kept, and hands parts of a slot's three sample
 * buffers back to the system with madvise. release_sample_memory clamps the index range, then
 * releases the pages that lie wholly inside it in each buffer.
 */
#include "model/day_history.h"

#include "model/common_data.h"

#include <algorithm>
#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

bool history_kept = true;

// The whole pages inside [begin, end) of one buffer.
void release_range(const void* begin, const void* end)
{
    static const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    // The begin is rounded up and the end down, so partly covered pages keep their data. Example
    // with 4096-byte pages: begin 0x1010 and end 0x3100 release only 0x2000..0x3000.
    const uintptr_t first = (uintptr_t(begin) + page - 1) & ~(page - 1);
    const uintptr_t last = uintptr_t(end) & ~(page - 1);
    // A range inside a single page releases nothing.
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

template <typename T>
void release_part(T* buffer, int32_t first, int32_t end)
{
    release_range(buffer + first, buffer + end);
}

} // namespace

void set_day_history_kept(bool kept)
{
    history_kept = kept;
}

bool day_history_kept()
{
    return history_kept;
}

void release_sample_memory(int slot, int32_t first, int32_t end)
{
    // Clamping comes before the test, so a range that is empty or inverted after clamping returns
    // without effect.
    first = std::max(first, 0);
    end = std::min(end, SMP_BUF_LEN);
    if (slot < 0 || slot >= DEV_COUNT || first >= end)
        return;
    t_dev_stat& d = m_stat.dev_stat[slot];
    release_part(d.smp_raw, first, end);
    release_part(d.smp_cal, first, end);
    release_part(d.smp_temp, first, end);
}
