/*
 * Storage for the two relative work-folder names; both start as empty strings.
 */
#include "files/work_dir_names.h"

QString cfg_dir;
QString data_dir;
