/*
 * Defines the flag that update_scope raises; it starts cleared.
 */
#include "widgets/update_guard.h"

bool upd_in_progress = false;
