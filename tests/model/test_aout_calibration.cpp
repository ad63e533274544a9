// The words that a confirmed output calibration point fills, in current and
// in voltage mode, and the words it leaves alone.

#include "model/aout_calibration.h"
#include "model/common_data.h"
#include "model/register_map.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(AoutCalibration, ConfirmedPointsFillTheWordsOfTheOutputMode)
{
    // Each row gives the mode word, the point confirmed, and the words expected to take the set
    // value 6400 and the feedback value 4021; the last row shows that mode 7 behaves like mode 1.
    struct row {
        uint16_t mode;
        int point;
        int set_word;
        int feedback_word;
    };
    const row rows[] = {
        {0, AOUT_POINT_LOWER, 1, 3},
        {0, AOUT_POINT_UPPER, 2, 4},
        {1, AOUT_POINT_LOWER, 5, 7},
        {1, AOUT_POINT_UPPER, 6, 8},
        {7, AOUT_POINT_UPPER, 6, 8},   // any mode other than 0 is voltage
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << r.mode << " point " << r.point);
        std::array<uint16_t, PARAM_REGS> param{};
        // Filling every word with 0xAAAA first makes a stray write visible: any word other than
        // the two targets and the mode word must still read 0xAAAA after the store.
        param.fill(0xAAAA);
        param[PAR_AOUT_MODE] = r.mode;
        store_aout_point(param.data(), r.point, 6400, 4021);
        for (int w = 0; w < PARAM_REGS; ++w) {
            if (w == r.set_word)
                EXPECT_EQ(param[w], 6400);
            else if (w == r.feedback_word)
                EXPECT_EQ(param[w], 4021);
            else if (w == PAR_AOUT_MODE)
                EXPECT_EQ(param[w], r.mode);
            else
                EXPECT_EQ(param[w], 0xAAAA) << "word " << w;
        }
    }
}

TEST(AoutCalibration, VoltageModeSetsTheTopBitOfTheModeWord)
{
    // Only the top bit differs between the two output modes.
    EXPECT_EQ(aout_dis_mode(false), 0);
    EXPECT_EQ(aout_dis_mode(true), 0x8000);
}

}
