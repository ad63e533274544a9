#include "model/dev_names.h"

#include "model/common_data.h"

#include <mutex>

namespace {

std::mutex names_lock;

}

t_dev_names load_dev_names(int slot)
{
    std::lock_guard lock(names_lock);
    const t_dev_conn& c = common_setup.dev_conn[slot];
    return {c.tag, c.log_dir};
}

void store_dev_names(int slot, const QString& tag, const QString& log_dir)
{
    std::lock_guard lock(names_lock);
    t_dev_conn& c = common_setup.dev_conn[slot];
    // Assigning even an equal text rewrites the string object: only on change.
    if (c.tag != tag)
        c.tag = tag;
    if (c.log_dir != log_dir)
        c.log_dir = log_dir;
}
