#pragma once
// Relative names of the two work folders under the per-user application-data
// folder. Taken from the texts in use right after the start-up language pack
// is loaded (apply_app_texts), then normalised and created at start-up.

#include <QString>

extern QString cfg_dir;    // settings folder, e.g. "\Dravik\Quil_Cfg" once created
extern QString data_dir;   // default log folder, e.g. "\Dravik\Quil_Data" once created
