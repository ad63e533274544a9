/*
 * Fills the shared settings and serial-number records for logged transmitters, and starts one
 * simulator per port link, returning either all of them or none.
 */
#include "support/logged_devices.h"

#include "model/common_data.h"
#include "model/register_map.h"

namespace {

constexpr int BAUD_115200 = 4;

}

void set_logged_devices(const std::vector<t_logged_device>& devices, const QString& log_dir)
{
    // Every slot is reset first, so a slot left over from an earlier test is neither in use nor
    // keeps a serial number.
    for (int s = 0; s < DEV_COUNT; ++s) {
        common_setup.dev_conn[s] = t_dev_conn{};
        set_serial_number(m_stat.dev_stat[s].read_stat + STAT_SERNUM, QString());
    }
    // Devices past DEV_COUNT are ignored.
    for (size_t s = 0; s < devices.size() && s < size_t(DEV_COUNT); ++s) {
        t_dev_conn& c = common_setup.dev_conn[s];
        c.active = true;
        c.log_active = true;
        // The settings hold the address one lower: address 1 is stored as 0.
        c.addr = devices[s].address - 1;
        c.com_num = devices[s].com;
        c.baud_idx = BAUD_115200;
        c.tag = devices[s].tag;
        c.log_dir = log_dir;
        set_serial_number(m_stat.dev_stat[s].read_stat + STAT_SERNUM, devices[s].serial);
    }
}

std::vector<std::unique_ptr<sim_process>> start_sim_per_port(const QString& ports_folder, int count,
                                                             const std::string& serial_stem, std::string& error)
{
    std::vector<std::unique_ptr<sim_process>> sims;
    // Port i+1 gets link COMi+1 and seed i+1. At the first simulator that is not ready, its error
    // is taken and the ones already made go away with the local vector.
    for (int i = 0; i < count; ++i) {
        const QString link = ports_folder + QStringLiteral("/COM%1").arg(i + 1);
        sims.push_back(std::make_unique<sim_process>(
            link.toStdString(), std::vector<std::string>{"--addr", "1", "--baud", "115200", "--serial", serial_stem,
                                                         "--seed", std::to_string(i + 1)}));
        if (!sims.back()->ready()) {
            error = sims.back()->error();
            return {};
        }
    }
    return sims;
}
