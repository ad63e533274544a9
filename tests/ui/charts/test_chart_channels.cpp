// The display channels on the real main window: the channel dialog with its
// two layouts, its checks and filter boxes; adding, editing and removing
// channels through the menus with their data moving along; the menus'
// entries and enabled states; off-line channels on log files written by the
// program itself, damaged and unreadable ones; a removed device taking its
// live channels along.

#include "box_answers.h"
#include "color_dialog_answers.h"
#include "devices/device_list.h"
#include "charts/draw_setup.h"
#include "file_dialog_answers.h"
#include "charts/chart_channels.h"
#include "window/main_form.h"
#include "charts/chart_pages.h"
#include "operator_steps.h"
#include "charts/chart_image_box.h"
#include "charts/chart_view.h"

#include "chart/chart_build.h"
#include "chart/chart_csv.h"
#include "chart/chart_pointers.h"
#include "chart/draw_stat.h"
#include "chart/dsp_chan_list.h"
#include "chart/filt_chan.h"
#include "files/device_slots.h"
#include "files/log_file_name.h"
#include "files/log_files.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "model/regional_separators.h"
#include "support/temp_data_home.h"
#include "support/find_control.h"

#include <QDir>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace {

t_dsp_chan arch_channel(const QString& tag, const QString& file, int32_t mode = MEAS_SCALED)
{
    t_dsp_chan ch = new_dsp_chan();
    ch.active = true;
    ch.tag = tag;
    ch.sample_file = file;
    ch.meas_mode = mode;
    return ch;
}

// A day log of device slot 0 as the program writes it: slots 1000 .. 1000 +
// count - 1 with raw count 500000 + i, value i / 10 % and 21.5 degC.
QString write_day_log(const QString& folder, int count)
{
    t_dev_conn& conn = common_setup.dev_conn[0];
    conn.active = true;
    conn.tag = QStringLiteral("Dryer 1");
    conn.log_dir = folder;
    t_dev_stat& d = m_stat.dev_stat[0];
    clear_smp_buffers(0);
    d.last_date = QDate::currentDate();
    for (int i = 0; i < count; ++i) {
        d.smp_raw[1000 + i] = uint32_t(500000 + i);
        d.smp_cal[1000 + i] = float(i) / 10.0f;
        d.smp_temp[1000 + i] = 215;
    }
    d.last_written_idx = 999;
    d.last_saved_idx = 999 + count;
    drop_pending_log(0);
    flush_log(0);
    return log_file_name(0);
}

// Pictures for looking at, when QUIL_CHART_SHOTS names a folder.
void keep_picture(QWidget* w, const char* name)
{
    const QByteArray folder = qgetenv("QUIL_CHART_SHOTS");
    if (!folder.isEmpty())
        w->grab().save(QString::fromLocal8Bit(folder) + u'/' + QLatin1String(name) + QStringLiteral(".png"));
}

bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

class test_chart_channels : public QObject {
    Q_OBJECT

    std::unique_ptr<temp_data_home> home;
    std::unique_ptr<QTemporaryDir> logs;
    std::unique_ptr<box_answers> boxes;
    std::unique_ptr<TMainForm> form;
    std::unique_ptr<Tdraw_setup> dlg;

    template <typename T>
    T* child(const QString& name) const
    {
        return find_control<T>(form.get(), name);
    }
    QAction* action(const QString& name) const { return child<QAction>(name); }

    chart_channels& channels() { return form->chart_room().channels(); }

    QStringList messages() const
    {
        QStringList list;
        for (const shown_box& b : boxes->shown)
            list << b.message;
        return list;
    }

    // Fills the open dialog for an off-line channel and confirms it.
    void confirm_arch(const QString& tag, const QString& file, int mode)
    {
        dlg->txt_chan_desc()->setText(tag);
        dlg->txt_src_file()->setText(file);
        dlg->cmb_meas_mode()->setCurrentIndex(mode);
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
    }

    // The window as the operator sees it, on the off-line page.
    bool show_window()
    {
        form->resize(1200, 800);
        form->show();
        return QTest::qWaitForWindowExposed(form.get());
    }

private slots:
    void initTestCase()
    {
        reset_texts();
        dec_sep = u'.';
    }

    void init()
    {
        common_setup = t_common_setup{};
        remove_all_dsp_chans(CHART_LIVE);
        remove_all_dsp_chans(CHART_ARCH);
        home = std::make_unique<temp_data_home>();
        logs = std::make_unique<QTemporaryDir>();
        boxes = std::make_unique<box_answers>();
        form = std::make_unique<TMainForm>();
        dlg = std::make_unique<Tdraw_setup>(form.get());
        form->chart_room().channels().set_dialog(dlg.get());
        form->show_page_by_tag(7);
    }

    void cleanup()
    {
        dlg.reset();
        form.reset();
        boxes.reset();
        logs.reset();
        home.reset();
        common_setup = t_common_setup{};
        m_stat.dev_stat[0].last_date = QDate();
    }

    void offline_dialog_shows_the_file_chooser_and_checks_in_order()
    {
        QVERIFY(channels().add_chan(CHART_ARCH));
        QVERIFY(dlg->isVisible());
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Setup chart channel"));
        QVERIFY(!dlg->txt_src_file()->isHidden());
        QVERIFY(!dlg->cmd_dir_select()->isHidden());
        QVERIFY(dlg->cmb_src_chan()->isHidden());
        QCOMPARE(dlg->cmb_meas_mode()->count(), 7);
        QCOMPARE(dlg->cmb_meas_mode()->itemText(6), QStringLiteral("Din 4"));
        QCOMPARE(dlg->cmb_meas_mode()->currentIndex(), -1);
        QCOMPARE(dlg->cmb_med_depth()->itemText(0), QStringLiteral("Off"));
        QVERIFY(dlg->chk_display()->isChecked());
        QCOMPARE(dlg->txt_pt1()->text(), QStringLiteral("0.0"));

        // Each check stops the OK, in order, and leaves the dialog open.
        const QString day = write_day_log(logs->path(), 10);
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        dlg->txt_chan_desc()->setText(QStringLiteral("Dryer"));
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        dlg->txt_src_file()->setText(logs->path() + QStringLiteral("/none.qlog"));
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        dlg->txt_src_file()->setText(day);
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QCOMPARE(messages(), QStringList({get_msg_text(34), get_msg_text(36), get_msg_text(37), get_msg_text(38)}));
        QVERIFY(dlg->isVisible());
        QVERIFY(!common_setup.dsp_chan_arch[0].active);

        // Cancel stores nothing.
        QVERIFY_REACHED(click_button(dlg->cmd_cancel()));
        QVERIFY(!dlg->isVisible());
        QVERIFY(!common_setup.dsp_chan_arch[0].active);
    }

    void live_dialog_lists_the_devices_and_needs_one()
    {
        common_setup.dev_conn[0].active = true;
        common_setup.dev_conn[0].tag = QStringLiteral("Dryer 1");
        common_setup.dev_conn[1].active = true;
        common_setup.dev_conn[1].tag = QStringLiteral("Dryer 2");
        common_setup.dev_conn[3].active = true;   // behind a free slot: not listed
        common_setup.dev_conn[3].tag = QStringLiteral("Lost");
        form->show_page_by_tag(6);
        QVERIFY(channels().add_chan(CHART_LIVE));
        QVERIFY(dlg->txt_src_file()->isHidden());
        QVERIFY(!dlg->cmb_src_chan()->isHidden());
        QCOMPARE(dlg->cmb_src_chan()->count(), 2);
        QCOMPARE(dlg->cmb_src_chan()->itemText(1), QStringLiteral("Dryer 2"));

        dlg->txt_chan_desc()->setText(QStringLiteral("raw"));
        dlg->cmb_meas_mode()->setCurrentIndex(MEAS_RAW);
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QCOMPARE(messages(), QStringList({get_msg_text(35)}));

        // The settings file keeps the description: a bar in it is refused.
        dlg->cmb_src_chan()->setCurrentIndex(1);
        dlg->txt_chan_desc()->setText(QStringLiteral("raw|2"));
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QCOMPARE(messages().last(), QString(get_msg_text(MSG_TEXT_NOT_STORABLE)).replace(QStringLiteral("%1"), QStringLiteral("|")) +
                                        QStringLiteral("\r\nChannel description: \"raw|2\""));
        // The refused character stands in the message's first line, in quotes.
        QVERIFY2(messages().last().section(QStringLiteral("\r\n"), 0, 0).contains(QStringLiteral("\"|\"")),
                 qPrintable(messages().last()));
        QVERIFY(dlg->isVisible());
        QVERIFY(!common_setup.dsp_chan_live[0].active);

        dlg->txt_chan_desc()->setText(QStringLiteral("raw"));
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QVERIFY(!dlg->isVisible());
        const t_dsp_chan& c = common_setup.dsp_chan_live[0];
        QVERIFY(c.active && c.displayed);
        QCOMPARE(c.dev_idx, 1);
        QCOMPARE(c.meas_mode, MEAS_RAW);
        QCOMPARE(c.tag, QStringLiteral("raw"));
        QVERIFY(action(QStringLiteral("x_menm_dsp_edit1"))->isVisible());
        QCOMPARE(action(QStringLiteral("x_menm_dsp_edit1"))->text(), QStringLiteral("raw"));
    }

    void filter_boxes_follow_the_measurement_and_check_their_entries()
    {
        QVERIFY(channels().add_chan(CHART_ARCH));
        for (int mode = 0; mode < 7; ++mode) {
            dlg->cmb_meas_mode()->setCurrentIndex(mode);
            QCOMPARE(dlg->txt_pt1()->isEnabled(), mode == MEAS_RAW);
            QCOMPARE(dlg->cmb_med_depth()->isEnabled(), mode == MEAS_RAW);
            QCOMPARE(dlg->txt_screw()->isEnabled(), mode == MEAS_RAW);
        }
        dlg->cmb_meas_mode()->setCurrentIndex(MEAS_RAW);

        dlg->txt_pt1()->setText(QStringLiteral("2.55"));
        dlg->txt_pt1Exit();
        QCOMPARE(dlg->w_chan.filt_pt, uint16_t(25));
        QCOMPARE(dlg->txt_pt1()->text(), QStringLiteral("2.5"));

        dlg->txt_pt1()->setText(QStringLiteral("150"));
        dlg->txt_pt1Exit();
        dlg->txt_pt1()->setText(QStringLiteral("fast"));
        dlg->txt_pt1Exit();
        dlg->txt_screw()->setText(QStringLiteral("11"));
        dlg->txt_screwExit();
        dlg->txt_screw()->setText(QStringLiteral("4"));
        dlg->txt_screwExit();
        QCOMPARE(messages(), QStringList({get_msg_text(5) + QStringLiteral("0.0 .. 100.0"), get_msg_text(6),
                                          get_msg_text(5) + QStringLiteral("0 .. 10")}));
        QCOMPARE(dlg->w_chan.filt_pt, uint16_t(25));
        QCOMPARE(dlg->txt_pt1()->text(), QStringLiteral("2.5"));
        QCOMPARE(dlg->w_chan.filt_screw, uint16_t(4));

        // The colour chooser's answer becomes the channel's colour; a cancelled
        // chooser keeps it.
        {
            color_dialog_answers colors({QColor(0x12, 0x34, 0x56), QColor()});
            QVERIFY_REACHED(click_button(dlg->shp_color()));
            QCOMPARE(dlg->w_chan.color, 0x123456);
            QVERIFY_REACHED(click_button(dlg->shp_color()));
            QCOMPARE(dlg->w_chan.color, 0x123456);
            QCOMPARE(colors.opened_with.size(), 2);
            QCOMPARE(colors.opened_with[1], QColor(0x12, 0x34, 0x56));
        }

        // The file chooser starts in the data folder, and with a file in the
        // folder of that file.
        const QString day = write_day_log(logs->path(), 3);
        QVERIFY(QDir().mkpath(default_log_dir()));
        file_dialog_answers files({day, day});
        QVERIFY_REACHED(click_button(dlg->cmd_dir_select()));
        QCOMPARE(files.shown.size(), 1);
        QCOMPARE(files.shown[0].folder, QDir(default_log_dir()).absolutePath());
        // Days kept compressed are listed beside the plain ones.
        QCOMPARE(files.shown[0].filters.value(0), QStringLiteral("QUIL log files(*.qlog *.qlog.gz)"));
        QCOMPARE(dlg->txt_src_file()->text(), day);
        QVERIFY_REACHED(click_button(dlg->cmd_dir_select()));
        QCOMPARE(files.shown.size(), 2);
        QCOMPARE(files.shown[1].folder, QDir(logs->path()).absolutePath());
    }

    void offline_channel_on_a_day_log_written_by_the_program()
    {
        const QString day = write_day_log(logs->path(), 2000);
        QVERIFY(channels().add_chan(CHART_ARCH));
        confirm_arch(QStringLiteral("Dryer day"), day, MEAS_SCALED);
        QVERIFY(boxes->shown.isEmpty());
        QVERIFY(!dlg->isVisible());
        const t_arch_stat& a = m_stat.arch_stat[0];
        QCOMPARE(a.load_file, day);
        QCOMPARE(a.smp_tab[1000 + 1234], 123.4f);
        QVERIFY(std::isnan(a.smp_tab[999]));
        QVERIFY(std::isnan(a.smp_tab[3000]));

        // Raw values through the channel's filters: all off, the counts themselves.
        QVERIFY(channels().add_chan(CHART_ARCH));
        confirm_arch(QStringLiteral("raw"), day, MEAS_RAW);
        QCOMPARE(m_stat.arch_stat[1].smp_tab[1500], 500500.0f);
        QCOMPARE(used_dsp_chans(CHART_ARCH), 2);
    }

    void editing_reloads_only_when_the_data_changes()
    {
        const QString day = write_day_log(logs->path(), 100);
        QVERIFY(channels().add_chan(CHART_ARCH));
        confirm_arch(QStringLiteral("raw"), day, MEAS_RAW);
        QVERIFY(channels().add_chan(CHART_ARCH));
        confirm_arch(QStringLiteral("scaled"), day, MEAS_SCALED);
        // A mark in the loaded tables that only a reload removes.
        m_stat.arch_stat[0].smp_tab[5] = 42.0f;
        m_stat.arch_stat[1].smp_tab[5] = 42.0f;

        // Colour and line thickness only: no reload.
        color_dialog_answers colors({QColor(Qt::red)});
        QVERIFY(channels().edit_chan(CHART_ARCH, 0));
        QVERIFY_REACHED(click_button(dlg->shp_color()));
        dlg->cmb_line_thk()->setCurrentIndex(2);
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QCOMPARE(common_setup.dsp_chan_arch[0].color, 0xFF0000);
        QCOMPARE(common_setup.dsp_chan_arch[0].line_thk, 2);
        QCOMPARE(m_stat.arch_stat[0].smp_tab[5], 42.0f);

        // The median depth of a scaled-value channel: no reload.
        QVERIFY(channels().edit_chan(CHART_ARCH, 1));
        dlg->cmb_med_depth()->setCurrentIndex(2);
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QCOMPARE(common_setup.dsp_chan_arch[1].filt_med, 2);
        QCOMPARE(m_stat.arch_stat[1].smp_tab[5], 42.0f);

        // The median depth of a raw-value channel: reloaded.
        QVERIFY(channels().edit_chan(CHART_ARCH, 0));
        QCOMPARE(dlg->cmb_line_thk()->currentIndex(), 2);
        dlg->cmb_med_depth()->setCurrentIndex(2);
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        QCOMPARE(common_setup.dsp_chan_arch[0].filt_med, 2);
        QVERIFY(std::isnan(m_stat.arch_stat[0].smp_tab[5]));
        QVERIFY(boxes->shown.isEmpty());
    }

    // A damaged line costs only itself: the channel loads the other lines and
    // a message says how many were skipped. An unreadable file removes it.
    void a_damaged_file_loads_with_a_message_and_an_unreadable_one_removes_the_channel()
    {
        const QString good = write_day_log(logs->path(), 10);
        const QString damaged = logs->path() + QStringLiteral("/damaged.qlog");
        // The second line has trailing blanks: 26 characters.
        QVERIFY(write_bytes(damaged, "000010D7000007A143160000\r\n000020D7000007A143160000  \r\n"));
        QVERIFY(channels().add_chan(CHART_ARCH));
        confirm_arch(QStringLiteral("good"), good, MEAS_SCALED);
        QVERIFY(channels().add_chan(CHART_ARCH));
        confirm_arch(QStringLiteral("damaged"), damaged, MEAS_SCALED);
        QCOMPARE(messages(), QStringList({get_msg_text(MSG_LOG_LINES_SKIPPED)
                                              .arg(QDir::toNativeSeparators(damaged))
                                              .arg(1)}));
        QCOMPARE(boxes->shown[0].form_mode, int(Tdlg_box::MODE_INFO));
        QCOMPARE(used_dsp_chans(CHART_ARCH), 2);
        QCOMPARE(common_setup.dsp_chan_arch[1].tag, QStringLiteral("damaged"));
        QCOMPARE(m_stat.arch_stat[1].smp_tab[1], 150.0f);
        QVERIFY(std::isnan(m_stat.arch_stat[1].smp_tab[2]));

        // A file that vanishes between the dialog's check and the load cannot
        // be read: one box, message 82 with the system's text.
        boxes->shown.clear();
        QVERIFY(channels().add_chan(CHART_ARCH));
        dlg->txt_chan_desc()->setText(QStringLiteral("vanishing"));
        dlg->txt_src_file()->setText(damaged);
        dlg->cmb_meas_mode()->setCurrentIndex(MEAS_SCALED);
        dlg->set_store_handler([this, damaged](int chart, int slot, const t_dsp_chan& chan, bool is_new) {
            QFile::remove(damaged);
            channels().store_channel(chart, slot, chan, is_new);
        });
        QVERIFY_REACHED(click_button(dlg->cmd_ok()));
        const QStringList shown = messages();
        QCOMPARE(shown.size(), 1);
        // It names the channel and its file.
        const QString named = QStringLiteral("\r\nvanishing: \"") + damaged + u'"';
        QVERIFY2(shown[0].startsWith(get_msg_text(82) + QStringLiteral(" [")) && shown[0].endsWith(u']' + named) &&
                     shown[0].size() > get_msg_text(82).size() + 3 + named.size(),
                 qPrintable(shown[0]));
        QCOMPARE(used_dsp_chans(CHART_ARCH), 2);
    }

    // A log ending at its newest sample, written from the log format and
    // added on the off-line page through the menu: that sample is drawn clear
    // of the right axis line, the right pointer stands on it and its cursor
    // column reads the sample's value.
    void the_newest_logged_sample_is_drawn_clear_of_the_right_axis_under_the_right_pointer_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<QString>("value");
        // Slot, temperature 21.5 degC (0x0D7), raw word 500000, calibrated value.
        QTest::newRow("one sample at noon") << QByteArray("34BC00D70007A120422A0000\r\n") << QStringLiteral("42.5%");
        QByteArray end_of_day;
        for (int slot = 431990; slot <= 431999; ++slot)   // the last two seconds of the day, 12.5 %
            end_of_day += QByteArray::number(slot, 16).toUpper().rightJustified(5, '0') + "0D70007A12041480000\r\n";
        QTest::newRow("end of the day") << end_of_day << QStringLiteral("12.5%");
    }

    void the_newest_logged_sample_is_drawn_clear_of_the_right_axis_under_the_right_pointer()
    {
        QFETCH(QByteArray, lines);
        QFETCH(QString, value);
        const QString file = logs->path() + QStringLiteral("/Dryer_20481234_1.qlog");
        QVERIFY(write_bytes(file, lines));
        draw_stat[CHART_ARCH].decp_h = 1;   // one decimal, as without a settings file
        QVERIFY(show_window());
        chart_view* view = form->chart_room().chart(CHART_ARCH);
        for (int c = CHART_LIVE; c <= CHART_ARCH; ++c) {
            form->chart_room().chart(c)->set_img_frame();
            form->chart_room().chart(c)->set_started(true);
        }
        QVERIFY_REACHED(run_command(*form, "menm_dsp_add"));
        QVERIFY(dlg->isVisible());
        confirm_arch(QStringLiteral("Dryer"), file, MEAS_SCALED);
        QVERIFY(boxes->shown.isEmpty());
        QCOMPARE(used_dsp_chans(CHART_ARCH), 1);
        keep_picture(form.get(), QTest::currentDataTag());

        // The chart as drawn: the channel's colour ends left of the axis line.
        const t_draw_stat& ds = draw_stat[CHART_ARCH];
        const QImage& drawn = chart_image(CHART_ARCH);
        const QRgb colour = QRgb(common_setup.dsp_chan_arch[0].color) & 0xFFFFFFu;
        int rightmost = -1;
        for (int x = ds.plot_left; x <= ds.plot_right; ++x)
            for (int y = ds.plot_top; y <= ds.plot_bottom && rightmost != x; ++y)
                if ((drawn.pixel(x, y) & 0xFFFFFFu) == colour)
                    rightmost = x;
        QVERIFY2(rightmost >= ds.plot_left, "the sample is not drawn");
        QVERIFY2(rightmost <= ds.plot_right - 2, qPrintable(QStringLiteral("at %1, axis at %2").arg(rightmost).arg(ds.plot_right)));

        // The right pointer's line stands on the sample and cursor 2 reads it.
        // A lone sample is a short stroke two columns either side of its own.
        const int line_x = view->bvl_ptr(1)->x() - view->img()->x();
        QVERIFY2(line_x >= rightmost - 3 && line_x <= rightmost + 1,
                 qPrintable(QStringLiteral("line %1, sample's stroke ends at %2").arg(line_x).arg(rightmost)));
        QCOMPARE(view->grd_setup()->item(0, 8)->text(), value);
    }

    void removing_channel_two_of_five_through_the_menu()
    {
        const QString day = write_day_log(logs->path(), 10);
        for (int n = 0; n < 5; ++n) {
            common_setup.dsp_chan_arch[n] = arch_channel(QStringLiteral("ch%1").arg(n), day);
            common_setup.dsp_chan_arch[n].color = 0x010101 * (n + 1);
            m_stat.arch_stat[n].smp_tab[7] = float(n);
        }
        form->chart_room().upd_chart(CHART_ARCH, true);
        QVERIFY(show_window());
        QWidget* chart = form->chart_room().chart(CHART_ARCH)->img();
        const QPoint at = chart->rect().center();
        QVERIFY(action(QStringLiteral("x_menp_dsp_del5"))->isVisible());
        QVERIFY(!action(QStringLiteral("x_menp_dsp_del6"))->isVisible());
        QCOMPARE(action(QStringLiteral("x_menp_dsp_del2"))->text(), QStringLiteral("ch1"));

        // No keeps the channel.
        QVERIFY_REACHED(run_popup_command(chart, at, QStringLiteral("x_menp_dsp_del2")));
        QCOMPARE(messages(), QStringList({get_msg_text(48)}));
        QCOMPARE(used_dsp_chans(CHART_ARCH), 5);

        boxes->answer_next(Tdlg_box::ANSWER_YES);
        QVERIFY_REACHED(run_command(*form, "x_menm_dsp_del2"));
        QCOMPARE(used_dsp_chans(CHART_ARCH), 4);
        for (int slot = 1; slot < 4; ++slot) {
            QCOMPARE(common_setup.dsp_chan_arch[slot].tag, QStringLiteral("ch%1").arg(slot + 1));
            QCOMPARE(common_setup.dsp_chan_arch[slot].color, 0x010101 * (slot + 2));
            QCOMPARE(m_stat.arch_stat[slot].smp_tab[7], float(slot + 1));
        }
        QVERIFY(!action(QStringLiteral("x_menp_dsp_del5"))->isVisible());
        QCOMPARE(action(QStringLiteral("x_menp_dsp_edit2"))->text(), QStringLiteral("ch2"));

        // Remove all: message 49, No keeps them, Yes clears the chart.
        QVERIFY_REACHED(run_command(*form, "menm_dsp_rem_all"));
        QCOMPARE(used_dsp_chans(CHART_ARCH), 4);
        boxes->answer_next(Tdlg_box::ANSWER_YES);
        QVERIFY_REACHED(run_popup_command(chart, at, QStringLiteral("menp_dsp_dall")));
        QCOMPARE(messages().last(), get_msg_text(49));
        QCOMPARE(used_dsp_chans(CHART_ARCH), 0);
        QVERIFY(!can_reach(*form, "menm_dsp_rem_all"));
        QVERIFY(!popup_item(chart, at, QStringLiteral("menp_dsp_edit"), false));
        QVERIFY_REACHED(popup_item(chart, at, QStringLiteral("menp_dsp_add"), false));
    }

    void a_ninth_channel_cannot_be_added()
    {
        const QString day = write_day_log(logs->path(), 10);
        for (int n = 0; n < DSP_CHAN_COUNT; ++n)
            common_setup.dsp_chan_arch[n] = arch_channel(QStringLiteral("ch%1").arg(n), day);
        form->chart_room().upd_chart(CHART_ARCH, false);
        QVERIFY(show_window());
        QWidget* chart = form->chart_room().chart(CHART_ARCH)->img();
        QVERIFY(!can_reach(*form, "menm_dsp_add"));
        QVERIFY(!popup_item(chart, chart->rect().center(), QStringLiteral("menp_dsp_add"), false));
        QVERIFY(!channels().add_chan(CHART_ARCH));
        QVERIFY(!dlg->isVisible());

        // The live chart still has room; its menus follow its own page.
        form->show_page_by_tag(6);
        form->update_menu_state();
        QVERIFY_REACHED(can_reach(*form, "menm_dsp_add"));
        QVERIFY(!action(QStringLiteral("x_menm_dsp_edit1"))->isVisible());
    }

    // "Default scaling" is offered on a chart once its default scaling has
    // been stored from the menu, and only on that chart.
    void default_scaling_button_follows_the_stored_scaling()
    {
        for (int c = CHART_LIVE; c <= CHART_ARCH; ++c)
            draw_stat[c].def_valid = false;
        QVERIFY(show_window());
        form->update_menu_state();
        QPushButton* arch_reset = form->chart_room().chart(CHART_ARCH)->cmd_reset_scale();
        QPushButton* live_reset = form->chart_room().chart(CHART_LIVE)->cmd_reset_scale();
        QVERIFY(!arch_reset->isEnabled());
        QVERIFY(!live_reset->isEnabled());

        QVERIFY_REACHED(run_command(*form, "menm_dsp_use_default"));
        QVERIFY(arch_reset->isEnabled());
        QVERIFY(!live_reset->isEnabled());
        QVERIFY_REACHED(click_button(arch_reset));
    }

    void chart_menu_is_enabled_on_the_chart_pages_only()
    {
        QMenu* chart = child<QMenu>(QStringLiteral("menm_chart"));
        QVERIFY(chart->menuAction()->isVisible());
        for (int tag : {0, 1, 6, 7}) {
            form->show_page_by_tag(tag);
            form->update_menu_state();
            QCOMPARE(chart->menuAction()->isEnabled(), tag == 6 || tag == 7);
        }
    }

    void removing_a_device_removes_its_live_channels_without_asking()
    {
        for (int slot = 0; slot < 3; ++slot) {
            common_setup.dev_conn[slot].active = true;
            common_setup.dev_conn[slot].tag = QStringLiteral("dev%1").arg(slot);
        }
        const int devices[] = {1, 0, 1, 2};
        for (int n = 0; n < 4; ++n) {
            t_dsp_chan ch = new_dsp_chan();
            ch.active = true;
            ch.tag = QStringLiteral("ch%1").arg(n);
            ch.dev_idx = devices[n];
            ch.meas_mode = MEAS_SCALED;
            common_setup.dsp_chan_live[n] = ch;
        }
        boxes->answer_next(Tdlg_box::ANSWER_YES);   // "Remove device from scan list?"
        QVERIFY(remove_device(*form, form->chart_room(), 1));
        QCOMPARE(messages(), QStringList({get_msg_text(47)}));
        QCOMPARE(used_dsp_chans(CHART_LIVE), 2);
        QCOMPARE(common_setup.dsp_chan_live[0].tag, QStringLiteral("ch1"));
        QCOMPARE(common_setup.dsp_chan_live[0].dev_idx, 0);
        QCOMPARE(common_setup.dsp_chan_live[1].tag, QStringLiteral("ch3"));
        QCOMPARE(common_setup.dsp_chan_live[1].dev_idx, 1);
    }

    // Removing a device that has no live channel renumbers the channels of
    // the devices after it without redrawing the chart: the chart must read
    // each channel's device from the channel list, not from a copy of it.
    void after_a_device_is_removed_the_chart_reads_the_moved_devices()
    {
        const float values[] = {10.0f, 20.0f, 30.0f};   // devices A, B, C
        for (int slot = 0; slot < 3; ++slot) {
            common_setup.dev_conn[slot].active = true;
            common_setup.dev_conn[slot].tag = QStringLiteral("dev%1").arg(slot);
            t_dev_stat& d = m_stat.dev_stat[slot];
            reset_dev_stat(slot);
            clear_smp_buffers(slot);
            for (int i = 400; i <= 600; ++i)
                d.smp_cal[i] = values[slot];
            d.last_saved_idx = 600;
        }
        for (int n = 0; n < 2; ++n) {
            t_dsp_chan ch = new_dsp_chan();
            ch.active = true;
            ch.displayed = true;
            ch.tag = QStringLiteral("ch%1").arg(n);
            ch.dev_idx = n + 1;   // B and C
            ch.meas_mode = MEAS_SCALED;
            common_setup.dsp_chan_live[n] = ch;
        }
        form->chart_room().upd_chart(CHART_LIVE, true);
        QCOMPARE(pointer_value_text(CHART_LIVE, 0, 500, 1), QStringLiteral("20%"));
        QCOMPARE(pointer_value_text(CHART_LIVE, 1, 500, 1), QStringLiteral("30%"));

        boxes->answer_next(Tdlg_box::ANSWER_YES);   // "Remove device from scan list?"
        QVERIFY(remove_device(*form, form->chart_room(), 0));           // A: no live channel of its own
        QCOMPARE(common_setup.dsp_chan_live[0].dev_idx, 0);
        QCOMPARE(pointer_value_text(CHART_LIVE, 0, 500, 1), QStringLiteral("20%"));
        QCOMPARE(pointer_value_text(CHART_LIVE, 1, 500, 1), QStringLiteral("30%"));
        QVERIFY(chart_csv_text(CHART_LIVE, QStringLiteral("."), QStringLiteral(";")).contains(";20;30;"));
    }
};

QTEST_MAIN(test_chart_channels)
#include "test_chart_channels.moc"
