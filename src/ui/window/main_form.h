#pragma once
// TMainForm: the program's only top-level window. Its left panel lists the
// eight device slots as clickable panels with a connection indicator each, a
// check box for off-line configuration and the status group with the newest
// values of the selected device; its right side is the page control with the
// device information page, the five parameter pages and the two chart pages.
// A main menu, popup menus and a tool bar carry the commands.
//
// The window also runs the program's life cycle: FormCreate brings the program
// up in a fixed order and starts the communication service thread, Timer1
// refreshes the indicators once a second, and closing the window (or a
// termination signal) stops the service thread, saves the settings and closes
// the serial port. The steps it shares with quil-logger (folders, settings,
// device slots, Modbus master and service thread) are the application
// object's (app/application.h).
//
// The implementation is split by topic: main_form.cpp (construction, window
// events), main_form_devices.cpp (device list and selection, handed to
// devices/device_list_view.cpp),
// main_form_device_commands.cpp (add, edit, remove a device),
// main_form_status.cpp (indicators; the panels' state is
// device_states.cpp, the status group status_group.cpp), main_form_commands.cpp
// (menus, tool bar, pages, access mode), main_form_texts.cpp (texts and
// Language menu), main_form_config.cpp (configuration read and write),
// main_form_param_sets.cpp (parameter-set files),
// main_form_calibration.cpp (calibration and export),
// main_form_startup.cpp, main_form_refresh.cpp (Timer1, and sooner when a
// followed day log grows: followed_log_watch.cpp) and main_form_shutdown.cpp.

#include "app/application.h"
#include "app/disk_budget.h"
#include "devices/device_list.h"
#include "files/settings_extra.h"

#include <QMainWindow>
#include <QTimer>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class TAout_calib;
class TCal_menu;
class TCalib_In;
class TCalib_points;
class TChart_export;
class TDlg_setup;
class TLogging_setup;
class TPublish_setup;
class Texp_setup;
class Tdraw_setup;
class chart_channels;
class chart_pages;
class picture_box;
class chart_view;
class device_list_view;
class followed_log_watch;
class config_transfer;
class param_editor;
class service_wait;
class status_group;

namespace Ui {
class TMainForm;
}

class TMainForm : public QMainWindow, public device_list_host {
    Q_OBJECT

public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- life cycle
    // The start-up sequence. False when the program cannot run (the work
    // folders cannot be created): the error has been shown, nothing was
    // started and nothing written, and the program must end.
    bool FormCreate();
    // The once-a-second refresh driven by Timer1.
    void Timer1Timer();
    // The disk budget's tick: forecasts, warnings and upkeep lines, and the
    // last upkeep pass in the Log files dialog while it is open.
    void tick_disk_budget();
    void show_upkeep_pass();
    // Ends the program without any question, as for a termination signal:
    // stops the refresh and the service thread (which writes out every pending
    // log line), saves the settings, closes the serial port and leaves the
    // event loop with code 0. Pending configuration edits are not written.
    // Before start-up has finished the request is kept and carried out as
    // soon as it has; a box shown meanwhile does not wait for an answer.
    void terminate_without_question();

private:
    // The life cycle the window shares with the logger: Modbus master,
    // service thread, start-up and shutdown order.
    std::unique_ptr<application> app = std::make_unique<application>();
    // The forecast of the log folders and the upkeep of the day logs
    // (logging.conf), as the logger keeps them.
    std::unique_ptr<disk_budget> disks = std::make_unique<disk_budget>();

public:
    bool init_complete = false;             // the last start-up step has run
    // The window placement read with the settings; init_active while it
    // waits for the window's first show.
    const t_window_placement& saved_placement() const { return settings_extra.placement; }

    // The device connections dialog that the device commands open.
    void set_device_dialog(TDlg_setup* dialog);
    // The charts room: the two chart pages with their channels (menus,
    // channel dialog, archives), views and commands.
    chart_pages& chart_room() const { return *charts; }

    // ---- device list and selection
    void layout_device_panels();
    void refresh_device_list() override;
    // Writes the settings file as it is now, so that a running logger takes
    // the device list on its next reload.
    void device_list_changed() override;
    void set_popup_items(int slot);
    void select_device(int slot) override;

    // ---- indicators, status group, menus and tool bar
    void update_status_display();
    void update_menu_state();
    void update_follow_state();
    void update_tool_images();
    void set_access_mode(bool expert);
    void apply_access_mode();
    // Service mode (decided while the settings are read): the access level is
    // fixed to Expert and the output calibration controls are shown.
    void apply_service_mode();
    // The texts of the main window from the text table, Language menu included.
    void set_captions();
    // The window's smallest size: the design's extent, widened to what the
    // layouts need with the present texts (the chart pages' controls and the
    // grids' headers), so no text is cut. The window grows to it when smaller.
    void fit_window_to_texts();
    // Fills the pages from the current configuration and refreshes the menus.
    void refresh_all_pages();
    // The parameter pages without the product page, and the product page.
    void refresh_device_pages();
    void refresh_product_page();

    // The chart of the visible page (0 live, 1 off-line), or -1 on the
    // other pages.
    int visible_chart() const;

    // Tag of the page shown in pgctrl_main.
    int active_page_tag() const;
    // Shows the page whose Tag is `tag` (no page-change handling).
    void show_page_by_tag(int tag);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // idle: constructed, start-up not run (yet).
    enum class run_state { idle, creating, running, stopping, stopped };

    // Construction pieces.
    void make_refresh_timers();
    void make_device_list();
    void set_up_pictures();
    void connect_commands();
    void connect_device_commands();
    void place_info_picture();

    // Event handlers.
    // A mouse button on any device panel pnl_dev_1 .. pnl_dev_8.
    void device_panel_pressed(int slot, Qt::MouseButton button);
    void gpl_devicesMouseDown(Qt::MouseButton button);
    void chk_off_lineClick();
    void menm_fileClick();
    void pgctrl_mainChange(int index);
    // Any of the Devices menu's logging entries x_menm_act_1 .. x_menm_act_8.
    void toggle_device_logging(QAction* entry);
    void menp_dev_actClick();
    void add_new_device();
    void menp_dsp_pathClick();
    void menm_dev_readClick();
    void menm_save_cfgClick();
    void menm_load_cfgClick();
    void menm_dev_writeClick();
    void tcmd_wr_cfgClick();
    void tcmd_stopClick();
    void tcmd_playClick();
    // Any entry of the Language menu (x_menm_lng_1 .. x_menm_lng_5).
    void choose_language(QAction* entry);

    // Start-up pieces.
    void read_start_settings();
    void show_start_pages();
    void prepare_device_data();
    void finish_start_up();
    bool load_logo_and_icon();
    void load_all_archives();

    // Shutdown pieces.
    void shutdown_path_a();
    void shutdown_services_and_save();
    // The settings file from the current settings, window placement and
    // charts; a failure has been shown (or reported) when this returns false.
    bool write_settings_file();

    std::unique_ptr<Ui::TMainForm> ui;
    QTimer* Timer1 = nullptr;
    // Refreshes at once when a followed day log brings new lines.
    followed_log_watch* follow_watch = nullptr;
    std::array<QAction*, 5> lng_entries{};

    int last_pg_index = 0;
    int current_page_tag = 0;
    run_state state = run_state::idle;
    bool termination_requested = false;

    // The device panels, their menu entries and the selection; a child object.
    device_list_view* devices = nullptr;
    TDlg_setup* dlg_setup = nullptr;
    // The Publishing dialog of the devices menu (settings of the logger's
    // publishing to an MQTT broker); a child of the window.
    TPublish_setup* publish_setup = nullptr;
    // The Log files dialog of the devices menu (logging.conf, the disk
    // budget of the day logs); a child of the window.
    TLogging_setup* logging_setup = nullptr;
    // The two chart pages with their channels and commands; a child object.
    chart_pages* charts = nullptr;
    // The parameter pages and their binding to the configuration.
    param_editor* editor = nullptr;
    // Waits on the service thread with the window kept painted.
    std::unique_ptr<service_wait> waiter;
    // Reads and writes the selected device's configuration.
    std::unique_ptr<config_transfer> transfer;
    // The newest values of the selected device below the device list.
    std::unique_ptr<status_group> status;
    // Calibration and export (main_form_calibration.cpp).
    void connect_calibration();
    TCalib_In* calib_in = nullptr;
    TCalib_points* calib_points = nullptr;
    TAout_calib* aout_calib = nullptr;
    TCal_menu* cal_menu = nullptr;
    Texp_setup* exp_setup = nullptr;
    TChart_export* chart_export = nullptr;
    // Chart and window values of the settings file, kept from start-up to shutdown.
    t_settings_extra settings_extra;
};
