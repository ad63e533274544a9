/*
 * Simulates one transmitter's register map: status, live, parameter, product and command blocks.
 * Samples are made on a fixed period from start through advance_to. Each one passes through the
 * signal generator and the active product's calibration and alarm limits, then lands in a ring
 * buffer from which the live block is rebuilt and the output feedback recomputed. Reads and writes
 * go through block_at and must stay inside one block, and parameter changes take effect only when
 * the command block signals a completed configuration write.
 */
#include "transmitter.h"

#include <QString>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

// Sensor line: raw = 150000 + 18000 × moisture, so 10 % gives 330000.
constexpr double RAW_AT_ZERO = 150000;     // raw count at 0 % moisture
constexpr double RAW_PER_PERCENT = 18000;
constexpr int AOUT_FULL_SCALE = 12800;     // set value range of the analog output
// 25000 / 12800 = 1.953125 units per set-value step.
constexpr double AOUT_UNITS_PER_STEP = 25000.0 / AOUT_FULL_SCALE;   // uA or mV per step

const char* const PRODUCT_NAMES[PROD_COUNT] = {
    "Wheat", "Barley", "Maize", "Rye", "Oats", "Rice", "Soybeans", "Rapeseed",
    "Sand 0/2", "Gravel 2/8", "Sawdust", "Wood chips", "Pellets", "Clay", "Coal", "Coffee",
    "Cocoa beans", "Sugar", "Flour", "Malt", "Tobacco", "Pulp", "Compost", "Lime"};

constexpr int CMD_FIRST = CMD_WRITE_DONE;
constexpr int CMD_COUNT = 3;

void put_u32(uint16_t* regs, uint32_t v) { u32_to_regs(v, regs); }
void put_float(uint16_t* regs, float v) { float_to_regs(v, regs); }

// Output feedback of the simulated output stage for a set value.
uint16_t feedback_for(double set_value, uint32_t& noise)
{
    noise = noise * 1664525u + 1013904223u;   // small jitter of the feedback reading
    // The top two bits of the state, 0..3, minus 1.
    const int jitter = int(noise >> 30) - 1;  // -1..2
    // Example: set value 2048 gives 2048 × 1.953125 × 1.012 − 18 = 4030, so 4029..4032 with
    // jitter.
    const double fb = set_value * AOUT_UNITS_PER_STEP * 1.012 - 18 + jitter;
    return uint16_t(std::clamp(std::lround(fb), 0L, 65535L));
}

}  // namespace

uint32_t transmitter::raw_for_moisture(double moisture)
{
    const double raw = RAW_AT_ZERO + RAW_PER_PERCENT * moisture;
    // Clamped so that negative moisture gives 0 and high moisture never exceeds CAL_RAW_MAX.
    return uint32_t(std::clamp(std::lround(raw), 0L, long(CAL_RAW_MAX)));
}

// newest_no_ starts LIVE_SAMPLES before first_sample, so the LIVE_SAMPLES samples made here end at
// first_sample. Each address's signal seed is derived from the run seed and the address, so
// devices differ but repeat for equal seeds; starting moisture is 8 + 3 × (addr % 5), 11 % for
// address 1.
transmitter::transmitter(const transmitter_config& cfg, clock::time_point start)
    : addr_(cfg.addr),
      start_(start),
      first_no_(cfg.first_sample),
      dump_(cfg.dump),
      newest_no_(cfg.first_sample - LIVE_SAMPLES),
      signal_(cfg.seed * 0x9E3779B97F4A7C15ull + uint64_t(cfg.addr), 8.0 + 3.0 * (cfg.addr % 5)),
      noise_state_(uint32_t(cfg.seed) ^ uint32_t(cfg.addr * 2654435761u))
{
    // Defaults come first so that apply_config reads the default product before any sample is
    // calibrated.
    fill_defaults(cfg);
    apply_config();
    // A full history at start: the samples before the first one.
    for (int i = 0; i < LIVE_SAMPLES - 1; ++i)
        make_sample();
    make_sample();   // sample number first_sample, due at start
    // made_ counts samples since start, so the next one falls due one SAMPLE_PERIOD after start.
    made_ = 1;
}

void transmitter::fill_defaults(const transmitter_config& cfg)
{
    // Status block: device type, firmware 1.05, hardware revision, serial, sensor.
    stat_[0] = 0x0051;
    stat_[STAT_FW_VERSION] = 105;
    stat_[2] = 3;
    text_to_regs(QString::fromStdString(cfg.serial), stat_ + STAT_SERNUM);
    put_u32(stat_ + STAT_SENSOR_NUM, 2400000u + uint32_t(cfg.addr));

    // Parameter block.
    param_[PAR_AOUT_MODE] = 0;
    param_[PAR_CAL_4MA] = 2048;
    param_[PAR_CAL_20MA] = 10240;
    param_[PAR_CAL_2V] = 2048;
    param_[PAR_CAL_10V] = 10240;
    // A fixed seed makes these calibration feedback words the same for every device and run,
    // unlike the live feedback, which draws on noise_state_.
    uint32_t fb_noise = 7;
    param_[PAR_FB_4MA] = feedback_for(param_[PAR_CAL_4MA], fb_noise);
    param_[PAR_FB_20MA] = feedback_for(param_[PAR_CAL_20MA], fb_noise);
    param_[PAR_FB_2V] = feedback_for(param_[PAR_CAL_2V], fb_noise);
    param_[PAR_FB_10V] = feedback_for(param_[PAR_CAL_10V], fb_noise);
    param_[9] = 0x0102;   // words the program keeps without interpreting
    param_[15] = 0x00FF;
    param_[PAR_DEF_PROD] = 0;
    const auto b = std::find(std::begin(BAUD_RATES), std::end(BAUD_RATES), cfg.baud);
    // A baud rate not found in BAUD_RATES is stored as the last index.
    param_[PAR_BAUD] = uint16_t(b == std::end(BAUD_RATES) ? BAUD_COUNT - 1 : b - std::begin(BAUD_RATES));
    param_[PAR_PARITY] = 0;
    param_[PAR_MOD_ADDR] = uint16_t(cfg.addr);
    param_[PAR_RS_TERM] = 1;
    text_to_regs(QStringLiteral("LINE %1").arg(cfg.addr), param_ + PAR_TAG);
    for (int i = 0; i < 4; ++i) {
        param_[PAR_DIN_DIR + i] = i == 3 ? 1 : 0;
        param_[PAR_DIN_FUN + i] = uint16_t(i);
    }
    for (int i = 0; i < 15; ++i)
        param_[PAR_PROD_SEL + i] = uint16_t(i + 1);
    param_[51] = 0x1234;
    param_[52] = 0x5678;
    param_[PAR_AOUT_ERR_CUR] = 360;    // 3.60 mA
    param_[PAR_AOUT_ERR_VOLT] = 100;   // 1.00 V
    param_[PAR_AOUT_ALARMS] = 0x10;
    param_[PAR_AL1_ACT] = 0x03;
    param_[PAR_AL2_ACT] = 0x13;
    param_[PAR_AL1_MODE] = 0;
    param_[PAR_AL2_MODE] = 1;
    param_[PAR_AL1_DELAY] = 20;        // 2.0 s
    param_[PAR_AL2_DELAY] = 50;
    for (int w = 62; w <= 65; ++w)
        param_[w] = uint16_t(w);
    param_[PAR_TEMP_UNIT] = 0;
    param_[PAR_AOUT_VAL] = 0;
    param_[PAR_BATCH_TS] = 5;
    param_[PAR_BATCH_TE] = 3;
    param_[PAR_BATCH_TV] = 10;
    param_[71] = 0xBEEF;
    text_to_regs(QString::fromStdString(cfg.serial), param_ + PAR_SERNUM);

    // Product records: 2..5 calibration points on the sensor line between
    // 4 % and 30 %, names, units, filters, ranges and alarm limits.
    for (int p = 0; p < PROD_COUNT; ++p) {
        uint16_t* r = prod_ + PROD_REC_LEN * p;
        // Two to five points spread evenly over 4..30 %: three points give 4, 17 and 30. Their raw
        // counts come from the sensor line, so these records reproduce the fallback line up to
        // rounding.
        const int pts = 2 + p % 4;
        r[PRD_CAL_PTS] = uint16_t(pts);
        r[1] = uint16_t(0x0100 + p);
        for (int j = 0; j < pts; ++j) {
            const double m = 4.0 + j * 26.0 / (pts - 1);
            put_float(r + prd_cal_val(j), float(m));
            put_u32(r + prd_cal_raw(j), raw_for_moisture(m));
        }
        r[PRD_UNIT] = uint16_t(p % 3);
        r[PRD_DECP] = uint16_t(1 + p % 2);
        text_to_regs(QString::fromLatin1(PRODUCT_NAMES[p]), r + PRD_NAME);
        r[PRD_MED_FILT] = uint16_t(p % 6);
        r[PRD_PT_FILT] = uint16_t(10 * (1 + p % 5));   // 1.0 .. 5.0 s
        r[PRD_SCR_FILT] = uint16_t(p % 3);
        r[39] = 0xA000 + p;
        put_float(r + PRD_RNG_BEG, 0.0f);
        put_float(r + PRD_RNG_END, 40.0f);
        put_float(r + PRD_AL1_MIN, 5.0f);
        put_float(r + PRD_AL2_MIN, 3.0f);
        put_float(r + PRD_AL1_MAX, 25.0f);
        put_float(r + PRD_AL2_MAX, 30.0f);
        put_float(r + PRD_AL1_HYST, 0.5f);
        put_float(r + PRD_AL2_HYST, 0.5f);
        put_float(r + PRD_AOUT_AL_MIN, 0.0f);
        put_float(r + PRD_AOUT_AL_MAX, 40.0f);
        put_float(r + PRD_AOUT_AL_HYST, 0.2f);
        for (int w = 62; w < PROD_REC_LEN; ++w)
            r[w] = uint16_t(p * 100 + w);
    }
}

// Settings that take effect when a configuration write is completed.
void transmitter::apply_config()
{
    // Five bits, like the product field of the status word: 24..31 select
    // no product record, the sensor line is used then.
    active_prod_ = param_[PAR_DEF_PROD] & status_word::PROD_MASK;
}

float transmitter::calibrate(uint32_t raw) const
{
    // The uncalibrated sensor line, used whenever the product record cannot be interpolated.
    const double fallback = (double(raw) - RAW_AT_ZERO) / RAW_PER_PERCENT;
    if (!is_valid_prod(active_prod_))
        return float(fallback);
    const uint16_t* r = prod_ + PROD_REC_LEN * active_prod_;
    const int pts = r[PRD_CAL_PTS];
    if (pts < 2 || pts > PRD_MAX_CAL_PTS)
        return float(fallback);
    std::pair<double, double> pt[PRD_MAX_CAL_PTS];   // raw, calibrated value
    for (int j = 0; j < pts; ++j)
        pt[j] = {double(regs_to_u32(r + prd_cal_raw(j))), double(regs_to_float(r + prd_cal_val(j)))};
    // Sorting by raw count lets a record store its points in any order.
    std::sort(pt, pt + pts);
    for (int j = 1; j < pts; ++j)
        if (pt[j].first == pt[j - 1].first || !std::isfinite(pt[j].second))
            return float(fallback);
    // Piecewise linear through the points, extended beyond both ends.
    int seg = 0;
    // seg stops at pts − 2, so raw counts above the last point use the last segment. Example with
    // points (222000, 4), (456000, 17), (690000, 30): raw 500000 gives seg 1 and 17 + 44000 × 13 /
    // 234000 ≈ 19.44.
    while (seg < pts - 2 && raw > pt[seg + 1].first)
        ++seg;
    const auto [r0, c0] = pt[seg];
    const auto [r1, c1] = pt[seg + 1];
    return float(c0 + (double(raw) - r0) * (c1 - c0) / (r1 - r0));
}

void transmitter::make_sample()
{
    const signal_step s = signal_.next();
    moisture_ = s.moisture;
    temp_ = s.temp_tenths;
    din_ ^= s.din_toggle;

    sample smp{};
    const uint32_t count = raw_for_moisture(s.moisture);
    smp.cal = calibrate(count);
    // The digital inputs ride in the raw word above the count, shifted by DIN_SHIFT.
    uint32_t raw = count | (din_ << raw_word::DIN_SHIFT);
    if (is_valid_prod(active_prod_)) {
        const uint16_t* r = prod_ + PROD_REC_LEN * active_prod_;
        auto alarm = [&](uint16_t act, int min_w, int max_w) {
            // Bit 0 of the activation word arms the low limit and bit 1 the high one. With the
            // defaults, alarm 1 (act 3) fires below 5 or above 25 and alarm 2 below 3 or above 30,
            // so a value of 4.2 sets ALARM_1 only.
            return ((act & 1) && smp.cal < regs_to_float(r + min_w))
                   || ((act & 2) && smp.cal > regs_to_float(r + max_w));
        };
        if (alarm(param_[PAR_AL1_ACT], PRD_AL1_MIN, PRD_AL1_MAX))
            raw |= raw_word::ALARM_1;
        if (alarm(param_[PAR_AL2_ACT], PRD_AL2_MIN, PRD_AL2_MAX))
            raw |= raw_word::ALARM_2;
    }
    smp.raw = raw;

    // head_ moves before the store, so history_[head_] is the newest sample.
    head_ = (head_ + 1) % LIVE_SAMPLES;
    history_[head_] = smp;
    // Incremented before the live block is built, so its counter names the sample just stored.
    ++newest_no_;
    build_live_block();
    update_feedback();
    if (dump_)
        dump_sample(smp);
}

// One line per sample: address, counter (as the live block shows it), the
// number of samples since the one due at start, raw word and calibrated bits
// in hexadecimal, and when the sample fell due on the monotonic clock in
// microseconds, so a test can tell which samples a run must have logged.
void transmitter::dump_sample(const sample& smp) const
{
    // Samples made by the constructor before the first one get a negative seq and due times before
    // start.
    const int32_t seq = int32_t(newest_no_ - first_no_);
    const auto due = start_ + SAMPLE_PERIOD * seq;
    const long long due_us =
        std::chrono::duration_cast<std::chrono::microseconds>(due.time_since_epoch()).count();
    std::fprintf(dump_, "%d %u %d %08X %08X %lld\n", addr_, unsigned(newest_no_ & 0xFFFF), seq,
                 unsigned(smp.raw), std::bit_cast<uint32_t>(smp.cal), due_us);
}

void transmitter::note_served(int start, int count, clock::time_point now) const
{
    // Only reads that include the counter register are logged, as those are the answers that
    // carried a live block.
    constexpr int counter_reg = LIVE_BLOCK_START + LIVE_COUNTER;
    if (!dump_ || counter_reg < start || counter_reg >= start + count)
        return;
    const long long now_us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    std::fprintf(dump_, "%d served %d %lld\n", addr_, int32_t(newest_no_ - first_no_), now_us);
}

void transmitter::build_live_block()
{
    // Only the low 16 bits of the sample number fit, so the counter wraps after 65535.
    live_[LIVE_COUNTER] = uint16_t(newest_no_ & 0xFFFF);
    live_[LIVE_TEMP] = uint16_t(temp_);
    for (int k = 0; k < LIVE_SAMPLES; ++k) {
        // k = 0 is the newest sample; adding LIVE_SAMPLES keeps the index non-negative when head_
        // < k.
        const sample& s = history_[(head_ - k + LIVE_SAMPLES) % LIVE_SAMPLES];
        put_u32(live_ + live_raw_ofs(k), s.raw);
        put_float(live_ + live_cal_ofs(k), s.cal);
    }
    // Defaults for the sensor line when no product record is active.
    int unit = 0, decimals = 1;
    if (is_valid_prod(active_prod_)) {
        unit = prod_[PROD_REC_LEN * active_prod_ + PRD_UNIT] & 3;
        decimals = prod_[PROD_REC_LEN * active_prod_ + PRD_DECP] & 3;
    }
    // Flagged above 80.0 °C or below −20.0 °C, temp_ being in tenths.
    const bool temp_off = temp_ > 800 || temp_ < -200;
    live_[LIVE_STATUS] = status_word::make(active_prod_, unit, decimals,
                                           param_[PAR_TEMP_UNIT] != 0, temp_off);
    live_[LIVE_ERROR] = 0;
    live_[124] = 0;
}

// Status word 35: the output stage's feedback, following the manual value
// while the output is driven by hand, else the measured value scaled to the
// output range between the calibrated set values.
void transmitter::update_feedback()
{
    // cmd_ starts at the CMD_WRITE_DONE register, so each command offset is taken relative to it.
    const uint16_t mode = cmd_[CMD_OFS_AOUT_MODE - CMD_OFS_WRITE_DONE];
    double set_value = 0;
    if (mode & AOUT_MODE_MANUAL) {
        set_value = cmd_[CMD_OFS_AOUT_VALUE - CMD_OFS_WRITE_DONE];
    } else {
        const bool voltage = param_[PAR_AOUT_MODE] != 0;
        const double lo = param_[voltage ? PAR_CAL_2V : PAR_CAL_4MA];
        const double hi = param_[voltage ? PAR_CAL_10V : PAR_CAL_20MA];
        double frac = 0;
        if (is_valid_prod(active_prod_)) {
            const uint16_t* r = prod_ + PROD_REC_LEN * active_prod_;
            const double beg = regs_to_float(r + PRD_RNG_BEG);
            const double end = regs_to_float(r + PRD_RNG_END);
            const float cal = history_[head_].cal;
            // Example with the defaults: range 0..40 and value 10 give frac 0.25 and set value
            // 2048 + 8192 × 0.25 = 4096. Without a product, or with a degenerate range, the output
            // sits at lo.
            if (end != beg && std::isfinite(beg) && std::isfinite(end))
                frac = std::clamp((cal - beg) / (end - beg), 0.0, 1.0);
        }
        set_value = lo + (hi - lo) * frac;
    }
    // Draws on the shared noise_state_, so the jitter differs from call to call.
    stat_[STAT_AOUT_FEEDBACK] = feedback_for(set_value, noise_state_);
}

transmitter::clock::time_point transmitter::next_sample_due() const
{
    return start_ + SAMPLE_PERIOD * made_;
}

void transmitter::advance_to(clock::time_point now)
{
    // Makes every sample due since the last call, one per period, so a late call catches up
    // without skipping numbers.
    while (next_sample_due() <= now) {
        make_sample();
        ++made_;
    }
}

// The block that holds all of start .. start + count - 1, or nullptr.
uint16_t* transmitter::block_at(int start, int count, bool writing)
{
    struct span {
        int first, len;
        uint16_t* regs;
        bool writable;
    };
    const span spans[] = {
        {STAT_BLOCK_START, STAT_BLOCK_LEN, stat_, false},
        {LIVE_BLOCK_START, LIVE_BLOCK_LEN, live_, false},
        {PARAM_BLOCK_START, PARAM_BLOCK_LEN, param_, true},
        {PROD_BLOCK_START, PROD_BLOCK_LEN, prod_, true},
        {CMD_FIRST, CMD_COUNT, cmd_, true},
    };
    for (const span& s : spans) {
        // A request must lie entirely inside one block: one reaching past a block's end, or
        // spanning two blocks, finds none.
        if (start >= s.first && start + count <= s.first + s.len)
            return writing && !s.writable ? nullptr : s.regs + (start - s.first);
    }
    return nullptr;
}

uint8_t transmitter::read_regs(int start, int count, uint16_t* out)
{
    const uint16_t* regs = block_at(start, count, false);
    if (!regs)
        return EX_ILLEGAL_ADDRESS;
    std::memcpy(out, regs, sizeof(uint16_t) * size_t(count));
    return 0;
}

uint8_t transmitter::write_regs(int start, int count, const uint16_t* in)
{
    uint16_t* regs = block_at(start, count, true);
    if (!regs)
        return EX_ILLEGAL_ADDRESS;
    std::memcpy(regs, in, sizeof(uint16_t) * size_t(count));
    const bool cmd = regs >= cmd_ && regs < cmd_ + CMD_COUNT;
    // In the command block start can only equal CMD_WRITE_DONE here, so the configuration is
    // applied when a write covers that word and leaves it at 1.
    if (cmd && start <= CMD_WRITE_DONE && cmd_[0] == 1)
        apply_config();   // the configuration write is complete
    if (cmd) {
        // Command writes take effect at once, so the next read sees the new product, manual output
        // value or feedback without waiting for a sample.
        update_feedback();
        build_live_block();
    }
    return 0;
}
