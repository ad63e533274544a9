// Bringing the program up: the start-up sequence of the main window, in the
// order the rest of the program relies on (texts, work folders, settings,
// texts of the chosen language, device slots, request state, service thread,
// timer last). The steps the logger shares (folders, settings, device slots,
// service) are the application object's.

#include "window/main_form.h"
#include "window/followed_log_watch.h"
#include "model/message_numbers.h"

#include "ui_main_form.h"

#include "charts/chart_pages.h"

#include "app/application.h"
#include "dialogs/dlg_box.h"
#include "files/cfg_text_file.h"
#include "files/init_log.h"
#include "files/language_list.h"
#include "files/texts.h"
#include "widgets/hint_duration.h"
#include "model/common_data.h"
#include "model/regional_separators.h"
#include "model/shared_access.h"
#include "widgets/control_tag.h"
#include "chart/chart_build.h"
#include "chart/filt_chan.h"
#include "chart/draw_stat.h"
#include "charts/chart_view.h"
#include "editor/param_editor.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImageReader>
#include <QTableWidget>

namespace {

constexpr int HINT_DISPLAY_MS = 3500;

const QString CRITICAL_WORK_DIR =
    QStringLiteral("Critical error! Cannot create work directory. Check your access rights. Must close.");
const QString LOGO_FILE = QStringLiteral("Init_Page.jpg");
const QString ICON_FILE = QStringLiteral("main_f.ico");

// Chart grid spacing by the width of a time label.
constexpr int NARROW_LABEL_PX = 90;

// 12: the stored language, when there is a choice.
void apply_start_language()
{
    if (common_setup.lng_config.lng_cnt <= 1)
        return;
    choose_start_language();
    apply_app_texts(false);
    QCoreApplication::setApplicationName(app_title);
}

// The chart text height and grid spacing follow the window's font.
void measure_chart_font(const QFont& window_font)
{
    const QFont plain(window_font.family(), window_font.pointSize());
    const QFontMetrics metrics(plain);
    const QString sample = QStringLiteral("00.00.00");
    common_setup.text_h = metrics.height();
    if (2 * metrics.horizontalAdvance(sample) <= NARROW_LABEL_PX) {
        common_setup.pixel_div_x = 90;
        common_setup.pixel_div_y = 50;
    } else {
        common_setup.pixel_div_x = 100;
        common_setup.pixel_div_y = 60;
    }
}

}

bool TMainForm::FormCreate()
{
    // 1-5: flags, regional separators, time base, hints. The Modbus master
    // belongs to the application object.
    init_complete = false;
    state = run_state::creating;
    set_time_base();
    qApp->installEventFilter(new hint_duration(HINT_DISPLAY_MS, this));

    // 6-10: built-in texts, the first readable language pack, the application
    // title and the work folders named by it. Without its work folders the
    // program cannot run; it ends here without having started or written
    // anything.
    const bool folders_made = app->prepare_folders();
    QCoreApplication::setApplicationName(app_title);
    if (!folders_made) {
        show_error(CRITICAL_WORK_DIR);
        return false;
    }

    // 11-12: settings, service mode and the stored language.
    read_start_settings();
    apply_start_language();
    // 13-15: logo, icon, texts of the window.
    load_logo_and_icon();
    set_captions();
    // 16-19: chart measures, lists, the last page, the device list.
    show_start_pages();
    // 20-21: the device slots from today's logs, the off-line channels.
    prepare_device_data();
    // 22: the access level; the groups that User mode collapses remember
    // their design heights first.
    editor->remember_group_heights();
    apply_access_mode();
    // 23-26: both charts are built, then the request state is reset and the
    // service thread starts.
    charts->build_charts();
    app->start_service();
    // 27-31: the refresh starts.
    finish_start_up();
    return true;
}

// 11: settings and service mode. A damaged file gives the defaults; the
// operator is told, and the file was set aside before the settings are saved
// at shutdown.
void TMainForm::read_start_settings()
{
    for (const t_set_aside_file& file : app->read_settings(settings_extra)) {
        const QString text = get_msg_text(MSG_CFG_FILE_DAMAGED)
                                 .arg(file.name.mid(1), QDir::toNativeSeparators(file.kept_path));
        add_init_log_line(text);
        show_error(text);
    }
    const QString upkeep_problem = disks->read_settings();
    if (!upkeep_problem.isEmpty())
        add_init_log_line(upkeep_problem);
    take_chart_settings(settings_extra.chart);
    for (int c = 0; c < CHART_COUNT; ++c)
        charts->chart(c)->show_settings();
    apply_service_mode();
}

// 16-19: chart measures, lists, the last page, the device list.
void TMainForm::show_start_pages()
{
    measure_chart_font(font());
    editor->fill_decimal_places_list();
    show_page_by_tag(common_setup.last_page);
    layout_device_panels();
    const int row_h = common_setup.text_h + common_setup.text_h / 5;
    for (int c = 0; c < CHART_COUNT; ++c)
        charts->chart(c)->grd_setup()->verticalHeader()->setDefaultSectionSize(row_h);
    refresh_device_list();
}

// 20: every device slot from today's log file (the start-up report gets the
// log folders and ports that cannot be used), then the filtered raw copies of
// the live chart channels. 21: the log files of the off-line chart channels.
void TMainForm::prepare_device_data()
{
    app->prepare_devices(show_error);
    for (int channel = 0; channel < DSP_CHAN_COUNT; ++channel)
        init_filt_chan(channel);
    load_all_archives();
}

// 27-31: no device selected, the start-up report written, the refresh
// started. What is still queued for the window (its first events, a
// termination signal) runs in the program's event loop, after start-up.
void TMainForm::finish_start_up()
{
    select_device(-1);
    if (!init_log.isEmpty())
        save_cfg_text(INIT_LOG_FILE_NAME, init_log);
    Timer1->start();
    follow_watch->start();
    init_complete = true;
    state = run_state::running;
    // A termination signal that came in while the program was starting.
    if (termination_requested)
        QMetaObject::invokeMethod(this, &TMainForm::terminate_without_question, Qt::QueuedConnection);
}

// Each off-line channel's log file; one that fails is reported and removed.
void TMainForm::load_all_archives()
{
    charts->channels().load_all_archives();
}

// The information page picture and the window icon may be replaced by files
// in the start folder; what is missing or fails is noted in the start-up report.
bool TMainForm::load_logo_and_icon()
{
    bool all_loaded = true;
    if (QFileInfo::exists(LOGO_FILE)) {
        QImageReader reader(LOGO_FILE);
        const QImage logo = reader.read();
        if (logo.isNull()) {
            add_init_log_line(reader.errorString() + QStringLiteral(". Logo file load failed!"));
            all_loaded = false;
        } else {
            ui->Image1->setPixmap(QPixmap::fromImage(logo));
            ui->Image1->setScaledContents(true);   // fills the picture's place
        }
    } else {
        add_init_log_line(QStringLiteral("no custom logo"));
        all_loaded = false;
    }

    if (QFileInfo::exists(ICON_FILE)) {
        QImageReader reader(ICON_FILE);
        const QImage icon = reader.read();
        if (icon.isNull()) {
            add_init_log_line(reader.errorString() + QStringLiteral(". Icon file load failed!"));
            all_loaded = false;
        } else {
            const QIcon window_icon(QPixmap::fromImage(icon));
            setWindowIcon(window_icon);
            QApplication::setWindowIcon(window_icon);
        }
    } else {
        add_init_log_line(QStringLiteral("no custom icon"));
        all_loaded = false;
    }
    return all_loaded;
}
