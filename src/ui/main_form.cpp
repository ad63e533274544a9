/*
 * Builds and runs the main window. The constructor sets up the generated form, a one-second timer,
 * the parameter editor over five tab pages and the service waiter. It then collects the eight
 * device panels and wires commands, charts and calibration in a fixed order. The collected widgets
 * feed eventFilter, which sends mouse presses on the device list and panels to their handlers and
 * uses resizes to place pictures. Pages are identified by tag rather than tab index, and
 * current_page_tag is kept in step with the page shown.
 */
#include "main_form.h"

#include "ui_main_form.h"

#include "comm/com_service.h"
#include "comm/modbus_serial.h"
#include "control_tag.h"
#include "about_picture.h"
#include "model/common_data.h"
#include "picture_box.h"
#include "state_pictures.h"
#include "toolbar_pictures.h"
#include "file_choice.h"
#include "param_editor.h"
#include "service_wait.h"

#include <QCloseEvent>
#include <QMouseEvent>

namespace {

// Spacing the window keeps around the extent that its layout needs.
constexpr int MIN_WIDTH_MARGIN = 10;
// Both margins are added to Shape1's right and bottom edges. For example, Shape1 at (5,5) sized
// 600x400 gives a minimum of 615x465.
constexpr int MIN_HEIGHT_MARGIN = 60;

}

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TMainForm>())
{
    ui->setupUi(this);

    // The timer is parented to the window and freed with it. It ticks every 1000 ms into
    // Timer1Timer but is not started here.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, &TMainForm::Timer1Timer);

    editor = new param_editor({ui->tab_base, ui->tab_inputs, ui->tab_batchmode, ui->tab_outputs, ui->tab_products},
                              this);
    // The waiter's condition returns true only while thr_terminated is not set.
    waiter = std::make_unique<service_wait>(this, [this] { return !thr_terminated.load(); });
    set_file_choice_parent(this);

    // The panels and language entries are collected first because connect_commands connects their
    // actions. connect_calibration runs last because it looks up page controls through the editor
    // and hands the waiter to the output calibration.
    collect_device_widgets();
    channels = new chart_channels(*this, this);
    connect_commands();
    connect_device_commands();
    setup_charts();
    setup_chart_channels();
    connect_calibration();

    // The Info menu holds maintenance commands and stays hidden.
    ui->menm_info->menuAction()->setVisible(false);

    // The smallest window still shows everything the layout needs (Shape1).
    const QRect extent = ui->Shape1->geometry();
    setMinimumSize(extent.left() + extent.width() + MIN_WIDTH_MARGIN,
                   extent.top() + extent.height() + MIN_HEIGHT_MARGIN);

    ui->Image1->setDrawing(draw_about_picture, ABOUT_PICTURE_SIZE);
    ui->tlb_main->setIconSize(TOOL_PICTURE_SIZE);
    update_tool_images();
    ui->tab_about->installEventFilter(this);
    // Records the page shown at start so later page changes have a tag to compare with.
    current_page_tag = active_page_tag();
}

TMainForm::~TMainForm()
{
    // A window destroyed without closing (a failed start-up, a test) still
    // must not leave the service thread running on freed state.
    if (service) {
        // The thread is stopped before the service object is released, and com_srv is nulled along
        // with it.
        service->terminate();
        service.reset();
        com_srv = nullptr;
    }
}

void TMainForm::collect_device_widgets()
{
    // Each of the eight panels must exist in the form under its 1-based name, since its state
    // pictures are set right away.
    for (int i = 0; i < 8; ++i) {
        const int n = i + 1;
        t_dev_panel& p = dev_panels[i];
        p.panel = findChild<QFrame*>(QStringLiteral("pnl_dev_%1").arg(n));
        p.name = findChild<QLabel*>(QStringLiteral("x_lbl_dev%1_name").arg(n));
        p.img_ok = findChild<picture_box*>(QStringLiteral("img_dev%1_ok").arg(n));
        p.img_discon = findChild<picture_box*>(QStringLiteral("img_dev%1_discon").arg(n));
        p.img_err = findChild<picture_box*>(QStringLiteral("img_dev%1_err").arg(n));
        p.img_disable = findChild<picture_box*>(QStringLiteral("img_dev%1_disable").arg(n));
        p.edit_entry = findChild<QAction*>(QStringLiteral("x_menm_dev_edit_%1").arg(n));
        p.del_entry = findChild<QAction*>(QStringLiteral("x_menm_dev_del_%1").arg(n));
        p.act_entry = findChild<QAction*>(QStringLiteral("x_menm_act_%1").arg(n));
        // The state pictures are drawn at the screen's scaling.
        p.img_ok->setDrawing(state_picture(IND_CONNECTED), STATE_PICTURE_SIZE);
        p.img_discon->setDrawing(state_picture(IND_NOT_CONNECTED), STATE_PICTURE_SIZE);
        p.img_err->setDrawing(state_picture(IND_CONNECTED_ERROR), STATE_PICTURE_SIZE);
        p.img_disable->setDrawing(state_picture(IND_ACQ_OFF), STATE_PICTURE_SIZE);
        for (QWidget* w : {static_cast<QWidget*>(p.panel), static_cast<QWidget*>(p.name),
                           static_cast<QWidget*>(p.img_ok), static_cast<QWidget*>(p.img_discon),
                           static_cast<QWidget*>(p.img_err), static_cast<QWidget*>(p.img_disable)})
            w->installEventFilter(this);
    }
    ui->gpl_devices->installEventFilter(this);
    // The five language entries are x_menm_lng_1 to x_menm_lng_5.
    for (int k = 0; k < 5; ++k)
        lng_entries[k] = findChild<QAction*>(QStringLiteral("x_menm_lng_%1").arg(k + 1));
}

void TMainForm::connect_commands()
{
    // Device list.
    connect(ui->chk_off_line, &QCheckBox::clicked, this, &TMainForm::chk_off_lineClick);
    for (const t_dev_panel& p : dev_panels)
        connect(p.act_entry, &QAction::triggered, this, [this, entry = p.act_entry] { toggle_device_logging(entry); });
    connect(ui->menp_dev_act, &QAction::triggered, this, &TMainForm::menp_dev_actClick);
    connect(ui->menp_dsp_path, &QAction::triggered, this, &TMainForm::menp_dsp_pathClick);
    connect(ui->menm_exit, &QAction::triggered, this, &QWidget::close);

    // Parameter-set files.
    connect(ui->menm_save_cfg, &QAction::triggered, this, &TMainForm::menm_save_cfgClick);
    // The toolbar save and load share the menu handlers. Write differs: its toolbar button goes
    // through tcmd_wr_cfgClick.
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

    connect(ui->pgctrl_main, &QTabWidget::currentChanged, this, &TMainForm::pgctrl_mainChange);
}

int TMainForm::active_page_tag() const
{
    return tag_of(ui->pgctrl_main->currentWidget());
}

void TMainForm::show_page_by_tag(int tag)
{
    for (int i = 0; i < ui->pgctrl_main->count(); ++i) {
        if (tag_of(ui->pgctrl_main->widget(i)) == tag) {
            // Blocking signals keeps pgctrl_mainChange from running for this programmatic switch.
            // If no page has the tag, the page stays and current_page_tag is refreshed anyway.
            const QSignalBlocker blocker(ui->pgctrl_main);
            ui->pgctrl_main->setCurrentIndex(i);
            break;
        }
    }
    current_page_tag = active_page_tag();
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    // Presses and double-clicks are treated alike, and the handled ones are consumed so the widget
    // itself never sees them.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (watched == ui->gpl_devices) {
            gpl_devicesMouseDown(mouse->button());
            return true;
        }
        for (const t_dev_panel& p : dev_panels) {
            if (watched == p.panel || watched == p.name) {
                device_panel_pressed(watched, mouse->button());
                return true;
            }
            // Clicks on the state images do nothing (and do not reach the panel).
            if (watched == p.img_ok || watched == p.img_discon || watched == p.img_err || watched == p.img_disable)
                return true;
        }
    }
    // Resizes are not consumed. The About tab re-centres its picture, and the first panel's resize
    // repositions the state images.
    if (event->type() == QEvent::Resize) {
        if (watched == ui->tab_about)
            place_info_picture();
        else if (watched == dev_panels[0].panel)
            place_state_images();
    }
    return QMainWindow::eventFilter(watched, event);
}

// The information picture keeps its size, centred across the page, and
// centred down the page when the page is high enough.
void TMainForm::place_info_picture()
{
    const QSize page = ui->tab_about->size();
    const QSize picture = ABOUT_PICTURE_SIZE;
    // For example, a 800x300 page with a 400x350 picture gives left 200 and top 0. A page narrower
    // than the picture gives a negative left, so the picture overhangs both sides equally.
    const int left = (page.width() - picture.width()) / 2;
    const int top = page.height() >= picture.height() ? (page.height() - picture.height()) / 2 : 0;
    ui->Image1->setGeometry(QRect(QPoint(left, top), picture));
}

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The saved placement is applied once, when the window first appears.
    if (!init_active)
        return;
    // The flag is cleared first so later show events, such as a restore from minimised, do not
    // apply the saved placement again.
    init_active = false;
    if (init_max) {
        setWindowState(windowState() | Qt::WindowMaximized);
    } else {
        move(init_left, init_top);
        resize(init_wi, init_hi);
    }
}
