// refresh_all_pages on a full configuration, as on every device selection:
// the product lists, the four device pages, the analog output pair and the
// product page with its select list, calibration rows and CRC.
// Goal: at most 30 ms.

#include "qt_bench_main.h"
#include "window/main_form.h"

#include "files/texts.h"
#include "model/common_data.h"
#include "model/register_map.h"
#include "model/regional_separators.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <chrono>

namespace {

void fill_full_config(t_dev_stat& d, int seed)
{
    uint16_t* p = d.edit_param;
    text_to_regs(QStringLiteral("TAG-%1").arg(seed), p + PAR_TAG);
    text_to_regs(QStringLiteral("SER-%1").arg(seed), p + PAR_SERNUM);
    for (int k = 0; k < 4; ++k)
        p[PAR_DIN_FUN + k] = 3;   // the whole product-select grid
    for (int m = 0; m < 15; ++m)
        p[PAR_PROD_SEL + m] = uint16_t(m);
    p[PAR_AL1_DELAY] = 25;
    for (int prod = 0; prod < PROD_COUNT; ++prod) {
        uint16_t* r = d.edit_prod + PROD_REC_LEN * prod;
        r[PRD_CAL_PTS] = 5;
        r[PRD_DECP] = 2;
        text_to_regs(QStringLiteral("Product %1").arg(prod + seed), r + PRD_NAME);
        for (int j = 0; j < 5; ++j) {
            float_to_regs(4.0f + 6.5f * j, r + prd_cal_val(j));
            u32_to_regs(200000u + 150000u * j, r + prd_cal_raw(j));
        }
        for (int w = PRD_RNG_BEG; w <= PRD_AOUT_AL_HYST; w += 2)
            float_to_regs(10.0f + w, r + w);
    }
    std::copy_n(d.edit_param, PARAM_REGS, d.read_param);
    std::copy_n(d.edit_prod, PROD_REGS, d.read_prod);
    d.param_read = true;
}

void BM_RefreshAllPages(benchmark::State& state)
{
    reset_texts();
    dec_sep = u'.';
    common_setup = t_common_setup{};
    init_req_state();
    for (int s = 0; s < 2; ++s) {
        common_setup.dev_conn[s].active = true;
        common_setup.dev_conn[s].tag = QStringLiteral("Device %1").arg(s + 1);
        fill_full_config(m_stat.dev_stat[s], s);
    }
    m_stat.dev_selected = -1;
    m_stat.acc_level = 1;
    TMainForm form;
    form.set_captions();
    form.show();
    QCoreApplication::processEvents();
    form.select_device(0);
    int slot = 0;
    for (auto _ : state) {
        // Alternate between the two devices, as selections do.
        slot = 1 - slot;
        m_stat.dev_selected = slot;
        const auto start = std::chrono::steady_clock::now();
        form.refresh_all_pages();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The pages must really show the configuration.
    const auto* products = form.findChild<QComboBox*>(QStringLiteral("cmb_prod15_sel"));
    const auto* tag = form.findChild<QLineEdit*>(QStringLiteral("txt_dev_tag"));
    if (!products || products->count() != PROD_COUNT || !tag || !tag->text().startsWith(QStringLiteral("TAG-")))
        state.SkipWithError("the pages were not filled");
}

BENCHMARK(BM_RefreshAllPages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    return run_qt_benchmarks<QApplication>(argc, argv);
}
