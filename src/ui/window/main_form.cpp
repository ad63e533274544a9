/*
 * Builds the main window and handles its window events. setupUi runs first, then the helpers are
 * created in dependency order: refresh timers, parameter editor, the waiter whose request wait the
 * configuration transfer's hooks take, status group, device list and chart pages. The command
 * connections, the smallest window size and the drawn pictures come last. Helpers get the form's
 * widgets through the control bundles of the anonymous namespace and call back through lambdas
 * that capture this. eventFilter handles clicks on the device list and resizes of the information
 * page, and showEvent applies the saved placement on the first show.
 */
#include "window/main_form.h"
#include "window/followed_log_watch.h"
#include "charts/chart_pages.h"

#include "ui_main_form.h"

#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "widgets/control_tag.h"
#include "window/about_picture.h"
#include "model/common_data.h"
#include "devices/device_list_view.h"
#include "devices/device_panel.h"
#include "model/message_numbers.h"
#include "widgets/picture_box.h"
#include "devices/state_pictures.h"
#include "window/toolbar_pictures.h"
#include "dialogs/file_choice.h"
#include "editor/param_editor.h"
#include "editor/config_transfer.h"
#include "widgets/service_wait.h"
#include "devices/status_group.h"
#include "window/page_tags.h"
#include "window/window_fit.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QTabBar>
#include <QMouseEvent>

namespace {

// Spacing the window keeps around the extent that its layout needs.
constexpr int MIN_WIDTH_MARGIN = 10;
// Both margins are added to the right and bottom edges of Shape1 in fit_window_to_texts.
constexpr int MIN_HEIGHT_MARGIN = 60;

// The labels of the status group below the device list.
status_group::controls status_controls(const Ui::TMainForm& ui)
{
    // Designated initializers must follow the member order of status_group::controls, so a new
    // field goes at the same position here as in the struct.
    return status_group::controls{
        .group = ui.x_grp_current,
        .meas_val = ui.x_lbl_curr_meas_val,
        .raw_val = ui.x_lbl_curr_raw_val,
        .temp_val = ui.x_lbl_curr_temp_val,
        .al1_val = ui.x_lbl_curr_al1_val,
        .al2_val = ui.x_lbl_curr_al2_val,
        .stat = ui.x_lbl_curr_stat,
        .product = ui.x_lbl_stat_prod,
        .err_code = ui.x_lbl_err_code,
        .firmware = ui.x_lbl_firmware,
        .sens_label = ui.lbl_sens_serial,
        .sens_serial = ui.txt_sens_serial,
    };
}

// The display channels of both charts, with the entries of the Chart menu
// and the chart popup menu that they keep.
t_channel_menus channel_menus(const Ui::TMainForm& ui)
{
    // Each array has eight entries, one per display channel. The submenus are passed as their
    // menuAction(), so the receiver handles them like any other entry.
    return t_channel_menus{
        .menm_chart = ui.menm_chart,
        .menp_dsp = ui.menp_dsp,
        .menm_edit = {ui.x_menm_dsp_edit1, ui.x_menm_dsp_edit2, ui.x_menm_dsp_edit3, ui.x_menm_dsp_edit4,
                      ui.x_menm_dsp_edit5, ui.x_menm_dsp_edit6, ui.x_menm_dsp_edit7, ui.x_menm_dsp_edit8},
        .menp_edit = {ui.x_menp_dsp_edit1, ui.x_menp_dsp_edit2, ui.x_menp_dsp_edit3, ui.x_menp_dsp_edit4,
                      ui.x_menp_dsp_edit5, ui.x_menp_dsp_edit6, ui.x_menp_dsp_edit7, ui.x_menp_dsp_edit8},
        .menm_del = {ui.x_menm_dsp_del1, ui.x_menm_dsp_del2, ui.x_menm_dsp_del3, ui.x_menm_dsp_del4,
                     ui.x_menm_dsp_del5, ui.x_menm_dsp_del6, ui.x_menm_dsp_del7, ui.x_menm_dsp_del8},
        .menp_del = {ui.x_menp_dsp_del1, ui.x_menp_dsp_del2, ui.x_menp_dsp_del3, ui.x_menp_dsp_del4,
                     ui.x_menp_dsp_del5, ui.x_menp_dsp_del6, ui.x_menp_dsp_del7, ui.x_menp_dsp_del8},
        .menm_dsp_edit = ui.menm_dsp_edit->menuAction(),
        .menm_dsp_del = ui.menm_dsp_del->menuAction(),
        .menp_dsp_edit = ui.menp_dsp_edit->menuAction(),
        .menp_dsp_del = ui.menp_dsp_del->menuAction(),
        .menm_dsp_rem_all = ui.menm_dsp_rem_all,
        .menp_dsp_dall = ui.menp_dsp_dall,
        .menm_dsp_add = ui.menm_dsp_add,
        .menp_dsp_add = ui.menp_dsp_add,
        .menm_dsp_def = ui.menm_dsp_def,
        .menp_dsp_def = ui.menp_dsp_def,
    };
}

// The two chart pages with the entries of the Chart menu and of the chart
// popup menu that act on them.
t_chart_page_controls chart_page_controls(const Ui::TMainForm& ui)
{
    // Each brace pair puts the Chart menu entry first and the popup entry second. menm_dsp_def and
    // menp_dsp_def go both to use_default and to channels.
    return t_chart_page_controls{
        .page_live = ui.tab_online,
        .page_arch = ui.tab_offline,
        .scale = {ui.menm_dsp_scale, ui.menp_dsp_scale},
        .use_default = {ui.menm_dsp_def, ui.menp_dsp_def},
        .store_default = {ui.menm_dsp_use_default, ui.menp_dsp_set_def},
        .scan_all = {ui.menm_dsp_all, ui.menp_dsp_all},
        .channels = channel_menus(ui),
    };
}

}

// The order of construction matters. transfer takes a hook from waiter, connect_commands walks the
// entries and lng_entries that make_device_list fills, and fit_window_to_texts calls charts.
TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TMainForm>())
{
    ui->setupUi(this);
    // Neither Timer1 nor the log watch is started here.
    make_refresh_timers();

    editor = new param_editor({.base = ui->tab_base,
                               .inputs = ui->tab_inputs,
                               .batchmode = ui->tab_batchmode,
                               .outputs = ui->tab_outputs,
                               .products = ui->tab_products,
                               .sens_label = ui->lbl_sens_serial,
                               .sens_edit = ui->txt_sens_serial},
                              this);
    // waiter must exist before transfer, whose hooks take waiter->as_request_wait().
    waiter = std::make_unique<service_wait>(this);
    transfer = std::make_unique<config_transfer>(config_transfer::hooks{
        .wait_request = waiter->as_request_wait(),
        .refresh_pages = [this] { refresh_all_pages(); },
        .save_param_set = {},
    });
    status = std::make_unique<status_group>(status_controls(*ui));
    set_file_choice_parent(this);

    // The device list's callbacks use transfer, which exists by now.
    make_device_list();
    // visible_chart reads the page shown when the lambda is called, so chart_pages always sees the
    // current page.
    charts = new chart_pages(chart_page_controls(*ui), [this] { return visible_chart(); }, this);
    connect(charts, &chart_pages::follow_state_changed, this, &TMainForm::update_follow_state);
    connect_commands();
    connect_device_commands();
    // connect_calibration needs editor, waiter and charts, all of which are created above.
    connect_calibration();

    // The Info menu holds maintenance commands and stays hidden.
    ui->menm_info->menuAction()->setVisible(false);

    // Runs after all widgets are built, so the smallest size covers every control.
    fit_window_to_texts();
    set_up_pictures();
    // Records the page shown at start, the same way show_page_by_tag records it after a change.
    current_page_tag = active_page_tag();
}

// Timer1 refreshes once a second, and at once when a followed day log grows.
void TMainForm::make_refresh_timers()
{
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // 1000 ms gives the once-a-second refresh.
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);
    follow_watch = new followed_log_watch(this);
    // The watch and the timer both call Timer1Timer, so a refresh can also run between two ticks.
    connect(follow_watch, &followed_log_watch::new_lines, this, &TMainForm::Timer1Timer);
}

// The drawn pictures: the information page's and the tool bar's.
void TMainForm::set_up_pictures()
{
    // Image1 is drawn at its fixed design size; place_info_picture only positions it.
    ui->Image1->setDrawing(draw_about_picture, ABOUT_PICTURE_SIZE);
    ui->tlb_main->setIconSize(TOOL_PICTURE_SIZE);
    update_tool_images();
    // Only Resize events of tab_about matter here; eventFilter re-centres the picture on each one.
    ui->tab_about->installEventFilter(this);
}

TMainForm::~TMainForm()
{
    // A window destroyed without closing (a failed start-up, a test) still
    // must not leave the service thread running on freed state.
    app->stop_service();
}

void TMainForm::make_device_list()
{
    device_list_view::controls list{
        .list = ui->gpl_devices,
        .layout = ui->lay_devices,
        .caption = ui->lbl_click_to_sel,
        .off_line = ui->chk_off_line,
        .focus_sink = ui->pgctrl_main,
        .popup = ui->menp_open,
        .menp_dev_edit = ui->menp_dev_edit,
        .menp_dev_delete = ui->menp_dev_delete,
        .menp_dev_act = ui->menp_dev_act,
        .menp_dsp_path = ui->menp_dsp_path,
        .menp_dev_add = ui->menp_dev_add,
        .menm_dev_edit = ui->menm_dev_edit->menuAction(),
        .menm_dev_delete = ui->menm_dev_delete->menuAction(),
        .menm_dev_add = ui->menm_dev_add,
        .menm_dev_setup = ui->menm_dev_setup->menuAction(),
        .entries = {{
            {ui->x_menm_dev_edit_1, ui->x_menm_dev_del_1, ui->x_menm_act_1},
            {ui->x_menm_dev_edit_2, ui->x_menm_dev_del_2, ui->x_menm_act_2},
            {ui->x_menm_dev_edit_3, ui->x_menm_dev_del_3, ui->x_menm_act_3},
            {ui->x_menm_dev_edit_4, ui->x_menm_dev_del_4, ui->x_menm_act_4},
            {ui->x_menm_dev_edit_5, ui->x_menm_dev_del_5, ui->x_menm_act_5},
            {ui->x_menm_dev_edit_6, ui->x_menm_dev_del_6, ui->x_menm_act_6},
            {ui->x_menm_dev_edit_7, ui->x_menm_dev_del_7, ui->x_menm_act_7},
            {ui->x_menm_dev_edit_8, ui->x_menm_dev_del_8, ui->x_menm_act_8},
        }},
    };
    devices = new device_list_view(
        list,
        {
            .confirm_changes = [this] { return transfer->confirm_write(MSG_CONFIG_CHANGED, false); },
            .read_config = [this](int slot) { return transfer->read_config(slot); },
            .read_selected = [this] { menm_dev_readClick(); },
            .tools_changed = [this] { update_tool_images(); },
            .selection_made = [this] { refresh_all_pages(); },
        },
        this);
    for (device_panel* p : devices->panels())
        connect(p, &device_panel::pressed, this, &TMainForm::device_panel_pressed);
    // A click on the empty part of the list (eventFilter).
    ui->gpl_devices->installEventFilter(this);
    // The five entries of the Language menu; connect_commands connects each one to
    // choose_language.
    lng_entries = {ui->x_menm_lng_1, ui->x_menm_lng_2, ui->x_menm_lng_3, ui->x_menm_lng_4, ui->x_menm_lng_5};
}

void TMainForm::connect_commands()
{
    // Device list.
    connect(ui->chk_off_line, &QCheckBox::clicked, this, &TMainForm::chk_off_lineClick);
    // The lambda captures each slot's logging entry, so toggle_device_logging learns which entry
    // fired.
    for (const device_list_view::slot_entries& e : devices->entries())
        connect(e.act, &QAction::triggered, this, [this, entry = e.act] { toggle_device_logging(entry); });
    connect(ui->menp_dev_act, &QAction::triggered, this, &TMainForm::menp_dev_actClick);
    connect(ui->menp_dsp_path, &QAction::triggered, this, &TMainForm::menp_dsp_pathClick);
    // close() sends a close event, so Exit goes through closeEvent like the window's close button.
    connect(ui->menm_exit, &QAction::triggered, this, &QWidget::close);

    // Parameter-set files.
    connect(ui->menm_save_cfg, &QAction::triggered, this, &TMainForm::menm_save_cfgClick);
    // The tool bar buttons share the menu handlers. The only exception is tcmd_wr_cfg, which has
    // its own handler.
    connect(ui->tcmd_save, &QAction::triggered, this, &TMainForm::menm_save_cfgClick);
    connect(ui->menm_load_cfg, &QAction::triggered, this, &TMainForm::menm_load_cfgClick);
    connect(ui->tcmd_load, &QAction::triggered, this, &TMainForm::menm_load_cfgClick);

    // Configuration transfer.
    connect(ui->menm_dev_read, &QAction::triggered, this, &TMainForm::menm_dev_readClick);
    connect(ui->tcmd_rd_cfg, &QAction::triggered, this, &TMainForm::menm_dev_readClick);
    connect(ui->menm_dev_write, &QAction::triggered, this, &TMainForm::menm_dev_writeClick);
    connect(ui->tcmd_wr_cfg, &QAction::triggered, this, &TMainForm::tcmd_wr_cfgClick);

    // Live chart follow state.
    connect(ui->tcmd_stop, &QAction::triggered, this, &TMainForm::tcmd_stopClick);
    connect(ui->tcmd_play, &QAction::triggered, this, &TMainForm::tcmd_playClick);

    // Access mode.
    connect(ui->menm_acc_user, &QAction::triggered, this, [this] { set_access_mode(false); });
    connect(ui->menm_acc_expert, &QAction::triggered, this, [this] { set_access_mode(true); });

    // Language.
    for (QAction* entry : lng_entries)
        connect(entry, &QAction::triggered, this, [this, entry] { choose_language(entry); });

    // Top menus and the device popup commit a pending edit before they open.
    for (QMenu* menu : {ui->menm_file, ui->menm_devices, ui->menm_acc_mode, ui->menm_dev_setup, ui->menm_chart,
                        ui->menm_export, ui->menp_open})
        connect(menu, &QMenu::aboutToShow, this, &TMainForm::menm_fileClick);

    // show_page_by_tag blocks this signal, so pgctrl_mainChange runs only for page changes made by
    // the user or by other code.
    connect(ui->pgctrl_main, &QTabWidget::currentChanged, this, &TMainForm::pgctrl_mainChange);
}

int TMainForm::visible_chart() const
{
    // Maps the page Tag to a chart number. Every page other than the two chart pages gives -1.
    switch (active_page_tag()) {
    case PAGE_ONLINE: return CHART_LIVE;
    case PAGE_OFFLINE: return CHART_ARCH;
    default: return -1;
    }
}

int TMainForm::active_page_tag() const
{
    return tag_of(ui->pgctrl_main->currentWidget());
}

void TMainForm::show_page_by_tag(int tag)
{
    // Shows the first page with a matching Tag. If no page matches, the page stays as it is.
    for (int i = 0; i < ui->pgctrl_main->count(); ++i) {
        if (tag_of(ui->pgctrl_main->widget(i)) == tag) {
            // The blocker suppresses currentChanged until the end of the if-block, so
            // pgctrl_mainChange does not run for this change.
            const QSignalBlocker blocker(ui->pgctrl_main);
            ui->pgctrl_main->setCurrentIndex(i);
            break;
        }
    }
    // Updated here directly, because the blocked handler never saw the change.
    current_page_tag = active_page_tag();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on gpl_devices is handled the same way as a single press.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == ui->gpl_devices) {
            gpl_devicesMouseDown(mouse->button());
            // Returning true consumes the event, so gpl_devices never receives the press itself.
            return true;
        }
    }
    if (event->type() == QEvent::Resize && watched == ui->tab_about)
        place_info_picture();
    return QMainWindow::eventFilter(watched, event);
}

void TMainForm::fit_window_to_texts()
{
    charts->keep_headers_whole();
    // Every page tab stays whole and in view: the pages are at least as wide
    // as the tabs shown (more in Expert mode), so the tab bar never scrolls.
    QTabBar* tabs = ui->pgctrl_main->tabBar();
    tabs->setUsesScrollButtons(false);
    // The tab bar's preferred width plus one frame width on each side. Without scroll buttons, a
    // narrower page control would cut off tabs.
    ui->pgctrl_main->setMinimumWidth(tabs->sizeHint().width() + 2 * style()->pixelMetric(QStyle::PM_DefaultFrameWidth));
    // The layouts take the new smallest widths in before they are asked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // The design's smallest window (Shape1), unless the layouts need more.
    const QRect extent = ui->Shape1->geometry();
    // left + width is used because QRect::right() is one pixel less. Shape1 at (8, 8) with size
    // 700 x 500 gives 718 x 568.
    const QSize design(extent.left() + extent.width() + MIN_WIDTH_MARGIN,
                       extent.top() + extent.height() + MIN_HEIGHT_MARGIN);
    // expandedTo takes the larger value for each dimension. The width can come from the layouts
    // and the height from the design.
    setMinimumSize(design.expandedTo(minimumSizeHint()));
}

// The information picture keeps its size, centred across the page, and
// centred down the page when the page is high enough.
void TMainForm::place_info_picture()
{
    const QSize page = ui->tab_about->size();
    const QSize picture = ABOUT_PICTURE_SIZE;
    // A 900 x 600 page gives left 80 and top 36. On a page 700 wide, left is -20, so the wider
    // picture overhangs both edges equally.
    const int left = (page.width() - picture.width()) / 2;
    // On a page lower than 528, the picture is pinned to the top instead of being given a negative
    // offset.
    const int top = page.height() >= picture.height() ? (page.height() - picture.height()) / 2 : 0;
    ui->Image1->setGeometry(QRect(QPoint(left, top), picture));
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The saved placement is applied once, when the window first appears.
    t_window_placement& p = settings_extra.placement;
    // The flag is cleared before placing, so later shows, such as a restore after minimizing, keep
    // the window where it is.
    if (!p.init_active)
        return;
    p.init_active = false;
    // For a maximized window, the stored rectangle is not used.
    if (p.init_max) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        // A placement saved on a larger screen is fitted to this one.
        const QRect stored(p.init_left, p.init_top, p.init_wi, p.init_hi);
        // Takes the screen under the stored rectangle's centre, or the window's present screen if
        // that centre lies on no screen.
        QScreen* on = QGuiApplication::screenAt(stored.center());
        if (!on)
            on = screen();
        // Size of the window frame on each side, taken as the differences between geometry() and
        // frameGeometry().
        const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                             frameGeometry().right() - geometry().right(),
                             frameGeometry().bottom() - geometry().bottom());
        // The window's minimum size is passed along, so the placed size can never fall below the
        // limit that fit_window_to_texts set.
        const QRect placed = fit_to_screen(stored, on->availableGeometry(), frame, minimumSize());
        move(placed.topLeft());
        resize(placed.size());
    }
}
