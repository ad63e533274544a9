/*
 * Turns service mode on or off from whether the service-mode file reads as non-empty text.
 */
#include "files/service_mode.h"

#include "files/cfg_text_file.h"
#include "model/common_data.h"

bool load_service_mode(std::vector<t_set_aside_file>& set_aside, damaged_cfg_file handling)
{
    // A damaged or unreadable file that yields empty text leaves service mode off.
    m_stat.service_ena = !load_cfg_text_keeping_damaged(SERVICE_MODE_FILE_NAME, set_aside, handling).isEmpty();
    // The access level follows service_ena, so the flag must be set first.
    m_stat.acc_level = m_stat.service_ena ? 1 : 0;
    return m_stat.service_ena;
}
