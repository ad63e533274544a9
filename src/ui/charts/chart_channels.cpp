/*
 * Links the chart and popup menu actions to adding, editing and removing display channels of the
 * visible chart, and loads the off-line channels' log files. Adding and editing open the
 * Tdraw_setup dialog given to set_dialog, whose store handler comes back into store_channel;
 * removals call remove_dsp_chan and, when asked, redraw through the host and refresh the menus.
 * Menu texts and enabling are rebuilt each time a menu opens. A failed archive load removes its
 * channel without asking.
 */
#include "chart_channels.h"

#include "archive_load.h"
#include "chart/draw_stat.h"
#include "chart/dsp_chan_list.h"
#include "chart/filt_chan.h"
#include "dlg_box.h"
#include "draw_setup.h"
#include "files/day_log_reader.h"
#include "files/init_log.h"
#include "files/texts.h"
#include "model/common_data.h"
#include "model/message_numbers.h"
#include "control_tag.h"

#include <QAction>
#include <QFileInfo>
#include <QApplication>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

void set_enabled(QAction* a, bool on)
{
    if (a)
        a->setEnabled(on);
}

}

chart_channels::chart_channels(chart_channels_host& host, QWidget* form, const t_channel_menus& menus)
    : QObject(form), host_(host), form_(form)
{
    menm_chart_ = menus.menm_chart;
    menp_dsp_ = menus.menp_dsp;
    menm_edit_ = menus.menm_edit;
    menp_edit_ = menus.menp_edit;
    menm_del_ = menus.menm_del;
    menp_del_ = menus.menp_del;
    // The edit and delete arrays must hold one action per display channel.
    static_assert(std::tuple_size_v<decltype(menm_edit_)> == DSP_CHAN_COUNT);
    menm_dsp_edit_ = menus.menm_dsp_edit;
    menm_dsp_del_ = menus.menm_dsp_del;
    menp_dsp_edit_ = menus.menp_dsp_edit;
    menp_dsp_del_ = menus.menp_dsp_del;
    menm_dsp_rem_all_ = menus.menm_dsp_rem_all;
    menp_dsp_dall_ = menus.menp_dsp_dall;
    menm_dsp_add_ = menus.menm_dsp_add;
    menp_dsp_add_ = menus.menp_dsp_add;
    menm_dsp_def_ = menus.menm_dsp_def;
    menp_dsp_def_ = menus.menp_dsp_def;
    connect_menus();
}

void chart_channels::connect_menus()
{
    // Null actions get no connection; the chart is the one visible when the action fires.
    for (QAction* add : {menm_dsp_add_, menp_dsp_add_})
        if (add)
            connect(add, &QAction::triggered, this, [this] { add_chan(host_.visible_chart()); });
    for (int i = 0; i < DSP_CHAN_COUNT; ++i) {
        for (QAction* edit : {menm_edit_[i], menp_edit_[i]})
            if (edit)
                connect(edit, &QAction::triggered, this, [this, edit] { edit_chan(host_.visible_chart(), tag_of(edit)); });
        for (QAction* del : {menm_del_[i], menp_del_[i]})
            if (del)
                connect(del, &QAction::triggered, this, [this, del] {
                    const int chart = host_.visible_chart();
                    // With no visible chart (-1) nothing is removed.
                    if (chart >= 0)
                        delete_chan(tag_of(del), chart, false, true);
                });
    }
    for (QAction* all : {menm_dsp_rem_all_, menp_dsp_dall_})
        if (all)
            connect(all, &QAction::triggered, this, [this] {
                const int chart = host_.visible_chart();
                if (chart >= 0)
                    delete_all_chans(chart, false, true);
            });
    // The menus show the channels as they are when they open.
    for (QMenu* menu : {menm_chart_, menp_dsp_})
        if (menu)
            connect(menu, &QMenu::aboutToShow, this, &chart_channels::refresh_menus);
}

void chart_channels::set_dialog(Tdraw_setup* dialog)
{
    dialog_ = dialog;
    // A null dialog only clears the pointer; a dialog set before keeps its handler.
    if (dialog_)
        dialog_->set_store_handler(
            [this](int chart, int slot, const t_dsp_chan& chan, bool is_new) { store_channel(chart, slot, chan, is_new); });
}

bool chart_channels::add_chan(int chart)
{
    if (chart != CHART_LIVE && chart != CHART_ARCH)
        return false;
    // A full channel list (no free slot) or no dialog gives false.
    const int slot = first_free_dsp_chan(chart);
    if (slot < 0 || !dialog_)
        return false;
    dialog_->open_chan(chart, slot, true);
    return true;
}

bool chart_channels::edit_chan(int chart, int slot)
{
    if ((chart != CHART_LIVE && chart != CHART_ARCH) || slot < 0 || slot >= DSP_CHAN_COUNT || !dialog_)
        return false;
    // An inactive slot is not opened for editing.
    if (!dsp_chans(chart)[slot].active)
        return false;
    dialog_->open_chan(chart, slot, false);
    return true;
}

bool chart_channels::delete_chan(int slot, int chart, bool skip_ask, bool upd_dsp)
{
    // `chart` is not checked here; remove_dsp_chan receives it as given.
    if (slot < 0 || slot >= DSP_CHAN_COUNT)
        return false;
    // Any answer other than yes cancels the removal.
    if (!skip_ask && ask_question(get_msg_text(MSG_REMOVE_CHANNEL)) != Tdlg_box::ANSWER_YES)
        return false;
    remove_dsp_chan(chart, slot);
    if (upd_dsp) {
        host_.upd_chart(chart, true);
        refresh_menus();
    }
    return true;
}

bool chart_channels::delete_all_chans(int chart, bool skip_ask, bool upd_dsp)
{
    if (!skip_ask && ask_question(get_msg_text(MSG_REMOVE_ALL_CHANNELS)) != Tdlg_box::ANSWER_YES)
        return false;
    remove_all_dsp_chans(chart);
    if (upd_dsp) {
        host_.upd_chart(chart, true);
        refresh_menus();
    }
    return true;
}

void chart_channels::store_channel(int chart, int slot, const t_dsp_chan& chan, bool is_new)
{
    if (slot < 0 || slot >= DSP_CHAN_COUNT)
        return;
    // The live chart also updates the slot's filter channel; every other chart value is stored as
    // off-line.
    if (chart == CHART_LIVE) {
        common_setup.dsp_chan_live[slot] = chan;
        upd_filt_chan(slot, true);
        host_.upd_chart(CHART_LIVE, is_new);
        return;
    }
    // Compared before the record is overwritten, since the check needs the old values.
    const bool reload = archive_reload_needed(common_setup.dsp_chan_arch[slot], chan);
    common_setup.dsp_chan_arch[slot] = chan;
    // A failing reload removes the channel without a redraw; the upd_chart call below redraws in
    // either case.
    if (reload)
        load_chan_archive(slot, false);
    host_.upd_chart(CHART_ARCH, is_new);
}

bool chart_channels::load_chan_archive(int slot, bool upd_dsp, bool at_start)
{
    QString system_error;
    t_log_scan left_out;
    const t_dsp_chan& chan = common_setup.dsp_chan_arch[slot];
    const QString& path = chan.sample_file;
    // The form is the parent of the progress window.
    const log_read_code code = load_archive_waiting(form_, path, slot, &system_error, &left_out);
    if (code == LOGRD_OK) {
        // Damaged lines cost only themselves: the channel shows the others.
        if (left_out.skipped > 0) {
            const QString text = skipped_lines_text(path, left_out);
            // At start-up the skipped-lines text also goes into the start-up log.
            if (at_start)
                add_init_log_line(text);
            show_info(text);
        }
        // A file without a sample loads, but the chart would stay blank
        // without a word of why.
        const float* table = m_stat.arch_stat[slot].smp_tab;
        // A table of NaN only counts as holding no sample; the load still succeeds.
        if (std::all_of(table, table + SMP_BUF_LEN, [](float v) { return std::isnan(v); }))
            show_info(get_msg_text(MSG_LOG_HOLDS_NO_SAMPLES).arg(QFileInfo(path).fileName()) +
                      log_file_line(chan.tag, path));
        return true;
    }
    // One box per file, naming the channel and its file (at start-up several
    // channels load one after the other): what failed, why, and that the
    // channel left the list. A file that cannot be read says the system's
    // reason; the reader's other codes say which check failed.
    const QString why = code == LOGRD_UNREADABLE ? QStringLiteral(" [") + system_error + u']'
                                                 : QStringLiteral(" (Err code:") + QString::number(code) + u')';
    show_error(get_msg_text(MSG_ARCHIVE_FAILED) + why + log_file_line(chan.tag, chan.sample_file));
    // upd_dsp false leaves redrawing to the caller.
    delete_chan(slot, CHART_ARCH, true, upd_dsp);
    return false;
}

void chart_channels::load_all_archives()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    int slot = 0;
    // Only the leading run of active slots is loaded; the slot advances only after a successful
    // load.
    while (slot < DSP_CHAN_COUNT && common_setup.dsp_chan_arch[slot].active) {
        // A failed channel leaves the list and the next one takes its slot.
        if (load_chan_archive(slot, true, true))
            ++slot;
    }
    QApplication::restoreOverrideCursor();
}

void chart_channels::refresh_menus()
{
    const int chart = host_.visible_chart();
    // With no visible chart the chart menu is disabled and nothing else changes.
    if (menm_chart_)
        menm_chart_->menuAction()->setEnabled(chart >= 0);
    if (chart < 0)
        return;

    const t_dsp_chan* chans = dsp_chans(chart);
    const int used = used_dsp_chans(chart);
    for (int i = 0; i < DSP_CHAN_COUNT; ++i) {
        // The first used_dsp_chans entries are shown, so the active channels are taken to fill
        // slots 0 .. used - 1.
        const bool shown = i < used;
        for (QAction* item : {menm_edit_[i], menp_edit_[i], menm_del_[i], menp_del_[i]}) {
            if (!item)
                continue;
            item->setVisible(shown);
            // A "&" of the description is shown, not taken as a shortcut mark.
            item->setText(shown ? QString(chans[i].tag).replace(u'&', QStringLiteral("&&")) : QString());
        }
    }
    for (QAction* a : {menm_dsp_edit_, menm_dsp_del_, menm_dsp_rem_all_, menp_dsp_edit_, menp_dsp_del_, menp_dsp_dall_})
        set_enabled(a, used > 0);
    for (QAction* a : {menm_dsp_add_, menp_dsp_add_})
        set_enabled(a, used < DSP_CHAN_COUNT);
    const bool has_default = host_.default_scaling_stored(chart);
    for (QAction* a : {menm_dsp_def_, menp_dsp_def_})
        set_enabled(a, has_default);
    // Default scaling is enabled or disabled for both charts, not only the visible one.
    for (int c = CHART_LIVE; c <= CHART_ARCH; ++c)
        host_.enable_default_scaling(c, host_.default_scaling_stored(c));
}
