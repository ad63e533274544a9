#include "app/application.h"

#include "comm/com_port_map.h"
#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "comm/port_problem.h"
#include "files/cfg_text_file.h"
#include "files/init_log.h"
#include "files/language_list.h"
#include "files/log_folder.h"
#include "files/settings_file.h"
#include "files/texts.h"
#include "files/work_dirs.h"
#include "model/common_data.h"
#include "model/regional_separators.h"
#include "model/shared_access.h"

#include <QDir>

application::application()
    : master_(std::make_unique<TModbSerial>())
{
}

application::~application()
{
    stop_service();
}

bool application::prepare_folders()
{
    read_regional_separators();

    // The work folders' names come from the texts as they are after the
    // start-up language pack, so a pack may move them.
    init_log.clear();
    reset_texts();
    common_setup.lng_config.lng_cnt = 0;
    start_dir = QDir::currentPath();
    find_language_packs();
    apply_app_texts(true);

    // An instance's settings folder is made beside the plain one.
    if (!make_work_dirs() || !QDir().mkpath(settings_folder()))
        return false;
    // COMn links in the settings folder name the serial devices.
    set_ports_folder(settings_folder() + QStringLiteral("/ports"));
    return true;
}

std::vector<t_set_aside_file> application::read_settings(t_settings_extra& extra, damaged_cfg_file handling)
{
    return load_settings(extra, dec_sep, handling);
}

QStringList application::prepare_devices(const error_box& show_error)
{
    // Today's logs with damaged lines (left out, the rest loaded), stored log
    // folders of another computer, replaced by the default data folder, and
    // ports of the devices in use that do not open, with what to do about it.
    QStringList problems = prepare_device_slots(show_error);
    problems += log_folder_problems();
    problems += device_port_problems();
    for (const QString& problem : problems)
        add_init_log_line(problem);
    return problems;
}

void application::start_service()
{
    if (service_)
        return;
    init_req_state();
    shared_store(m_stat.reset_live, false);
    service_ = std::make_unique<com_service>(*master_);
    com_srv = service_.get();
    service_->start();
}

void application::stop_service()
{
    if (service_) {
        // The service's destructor tells the thread to stop and joins it; the
        // thread writes out the pending log lines of every device first.
        service_.reset();
        com_srv = nullptr;
    }
    master_->close_com();
}
