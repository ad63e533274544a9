#pragma once
// The core and user-interface functions the dialogs use.
#include "comm/com_port_map.h"
#include "files/app_data_dir.h"
#include "files/stored_text.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "text_walkers.h"
