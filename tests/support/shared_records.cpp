/*
 * Replaces common_setup and srv_stat with default-constructed records and calls init_req_state. It
 * then sets the fields of m_stat one by one: no device selected, access level 1, play follow, and
 * every parameter and product array zeroed. Each device entry is reset to idle, with nothing read
 * and no last data.
 */
#include "support/shared_records.h"

#include "model/common_data.h"

#include <algorithm>
#include <iterator>

void reset_shared_records()
{
    common_setup = t_common_setup{};
    srv_stat = t_srv_stat{};
    init_req_state();
    m_stat.dev_selected = -1;
    m_stat.off_line_vaild = false;
    m_stat.ed_prod_id = 0;
    m_stat.acc_level = 1;
    m_stat.service_ena = false;
    m_stat.play_enable = PLAY_FOLLOW;
    std::fill(std::begin(m_stat.read_param), std::end(m_stat.read_param), uint16_t(0));
    std::fill(std::begin(m_stat.edit_param), std::end(m_stat.edit_param), uint16_t(0));
    std::fill(std::begin(m_stat.read_prod), std::end(m_stat.read_prod), uint16_t(0));
    std::fill(std::begin(m_stat.edit_prod), std::end(m_stat.edit_prod), uint16_t(0));
    // Every entry of dev_stat is reset, not only those in use.
    for (t_dev_stat& d : m_stat.dev_stat) {
        d.param_read = false;
        d.device_stat = DEVSTAT_IDLE;
        d.ed_prod_id = 0;
        d.last_dev_data = t_last_dev_data{};
        std::fill(std::begin(d.read_stat), std::end(d.read_stat), uint16_t(0));
        std::fill(std::begin(d.read_param), std::end(d.read_param), uint16_t(0));
        std::fill(std::begin(d.edit_param), std::end(d.edit_param), uint16_t(0));
        std::fill(std::begin(d.read_prod), std::end(d.read_prod), uint16_t(0));
        std::fill(std::begin(d.edit_prod), std::end(d.edit_prod), uint16_t(0));
    }
}
