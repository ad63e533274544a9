#pragma once
// The parameter table: binds each control of the parameter editor to a word
// of the parameter block or of the edited product record.

#include <QLatin1StringView>
#include <QStringView>
#include <cstdint>

// Value encodings of a row.
enum : uint8_t {
    PVT_WORD = 0,      // one word, `decimals` implied decimals
    PVT_FLOAT = 1,     // float in two words
    PVT_INT32 = 2,     // 32-bit integer in two words
    PVT_TEXT = 3,      // text of `decimals` characters
    PVT_PROD_IDX = 4,  // the edited product index itself
};

// When a row applies, judged by parameter word 0 (analog output mode).
enum : int32_t {
    AOUT_ALWAYS = 0,
    AOUT_VOLTAGE = 1,  // only while word 0 != 0
    AOUT_CURRENT = 2,  // only while word 0 == 0
};

// Who may edit the bound control.
enum : uint8_t {
    ACC_EVERYONE = 0,
    ACC_EXPERT = 1,
    ACC_SERVICE = 2,
    ACC_DEVICE = 3,          // a device is selected
    ACC_DEVICE_SERVICE = 4,  // a device is selected, expert level and service mode
};

// Where reg_idx points.
enum : uint8_t {
    IN_PARAMS = 0,   // a word of the parameter block
    IN_PRODUCT = 1,  // a word of the edited product's record
};

struct t_param_row {
    QLatin1StringView ctrl_name;
    uint8_t val_type;
    int32_t no_limits;
    int32_t decimals;    // implied decimals, text length, combo item offset or scroll bar inversion
    int32_t min_val;     // allowed range as scaled integers; both 0: unchecked
    int32_t max_val;
    int32_t reg_idx;     // parameter word, or product-record word when prod_param is 1
    uint32_t bit_mask;   // check box bit, combo box bit field; 0 = whole word
    int32_t aout_cond;
    uint8_t access;
    uint8_t prod_param;  // IN_PARAMS or IN_PRODUCT
};

constexpr int PARAM_TAB_LEN = 98;
extern const t_param_row param_tab[PARAM_TAB_LEN];

// True when a row with this aout_cond applies for parameter word 0.
constexpr bool aout_cond_holds(int32_t aout_cond, uint16_t aout_mode_word)
{
    switch (aout_cond) {
    case AOUT_VOLTAGE: return aout_mode_word != 0;
    case AOUT_CURRENT: return aout_mode_word == 0;
    default: return true;
    }
}

// The first row named ctrl_name whose aout_cond holds for parameter word 0,
// or nullptr when there is none.
const t_param_row* find_param_row(QStringView ctrl_name, uint16_t aout_mode_word);
