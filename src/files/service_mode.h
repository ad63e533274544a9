#pragma once
// Service mode: on when the service-mode file "\srvc_ena.cfg" of the settings
// folder reads as a non-empty text (its content is not interpreted). The file
// is put in place outside the program and never written by it.

#include "files/cfg_text_file.h"

#include <vector>

// Sets m_stat.service_ena and the access level (expert in service mode, user
// otherwise) and returns service_ena. The main window then locks the
// access-mode menu and shows the output calibration controls when it is on.
// A damaged file is added to `set_aside` and set aside or left as `handling`
// says (load_cfg_text_keeping_damaged).
bool load_service_mode(std::vector<t_set_aside_file>& set_aside,
                       damaged_cfg_file handling = damaged_cfg_file::set_aside);
