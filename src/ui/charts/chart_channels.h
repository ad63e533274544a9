#pragma once
// The display channels of both charts as the operator manages them: adding
// and editing a channel through the channel dialog, removing one or all of
// them, loading the off-line channels' log files (at start-up and after the
// dialog), and the channel entries of the "Chart" menu and of the chart popup
// menu menp_dsp. The main window owns one and forwards its commands here.

#include <QObject>
#include <QString>

#include <array>

class QAction;
class QMenu;
class QWidget;
class Tdraw_setup;
struct t_dsp_chan;

class QAction;
class QMenu;

// The main window's menu entries that act on the channels, taken from its
// form's members.
struct t_channel_menus {
    QMenu* menm_chart = nullptr;
    QMenu* menp_dsp = nullptr;
    std::array<QAction*, 8> menm_edit{}, menp_edit{}, menm_del{}, menp_del{};  // per channel
    QAction* menm_dsp_edit = nullptr;  // the submenus
    QAction* menm_dsp_del = nullptr;
    QAction* menp_dsp_edit = nullptr;
    QAction* menp_dsp_del = nullptr;
    QAction* menm_dsp_rem_all = nullptr;
    QAction* menp_dsp_dall = nullptr;
    QAction* menm_dsp_add = nullptr;
    QAction* menp_dsp_add = nullptr;
    QAction* menm_dsp_def = nullptr;
    QAction* menp_dsp_def = nullptr;
};

// What the channel list needs from the main window.
class chart_channels_host {
public:
    virtual ~chart_channels_host() = default;
    // Refreshes the channel menus and the chart's setup grid and redraws the
    // chart; full_diag fits view and scales to the data again.
    virtual void upd_chart(int chart_id, bool full_diag) = 0;
    // The chart of the page shown (0 live, 1 off-line), -1 on other pages.
    virtual int visible_chart() const = 0;
    // Whether the chart has a stored default scaling.
    virtual bool default_scaling_stored(int chart_id) const = 0;
    // The chart's command that applies its default scaling is offered or not.
    virtual void enable_default_scaling(int chart_id, bool enabled) = 0;
};

class chart_channels : public QObject {
public:
    // `form` parents the messages and the progress window; `menus` are its
    // menu entries for the channels.
    chart_channels(chart_channels_host& host, QWidget* form, const t_channel_menus& menus);

    // The channel dialog; its OK stores through store_channel.
    void set_dialog(Tdraw_setup* dialog);

    // Opens the dialog for a new channel of `chart` in its first free slot.
    // False (nothing opens) when all eight slots are in use or there is no dialog.
    bool add_chan(int chart);
    // Opens the dialog for channel `slot` of `chart`, when that slot is used.
    bool edit_chan(int chart, int slot);

    // Removes channel `slot` of `chart`; the later channels move down with
    // their data. Unless skip_ask, message 48 must be answered Yes. With
    // upd_dsp the chart is redrawn with a new scan and the menus refreshed.
    // True when the channel was removed.
    bool delete_chan(int slot, int chart, bool skip_ask, bool upd_dsp);
    // Removes all channels of `chart`, after message 49 unless skip_ask.
    bool delete_all_chans(int chart, bool skip_ask, bool upd_dsp);

    // A channel confirmed in the dialog. Live: stored, its raw values filtered
    // anew, the chart redrawn. Off-line: stored, its file loaded again when
    // source, measurement or (raw) filters changed; a failed load removes it.
    // A new channel redraws with a new scan, an edited one keeps the view.
    void store_channel(int chart, int slot, const t_dsp_chan& chan, bool is_new);

    // Start-up: loads the file of every off-line channel; a channel whose file
    // fails is reported and removed, the channels behind it move up.
    void load_all_archives();

    // Channel entries and enabled states of the menus, for the visible chart.
    void refresh_menus();

private:
    // Loads the file of off-line channel `slot`; on failure shows messages
    // 11 (unreadable file) and 82 and removes the channel. True on success.
    // Damaged lines left out are told in a message (at start-up also in the
    // start-up report); the channel stays.
    bool load_chan_archive(int slot, bool upd_dsp, bool at_start = false);
    void connect_menus();

    chart_channels_host& host_;
    QWidget* form_;
    Tdraw_setup* dialog_ = nullptr;

    QMenu* menm_chart_ = nullptr;
    QMenu* menp_dsp_ = nullptr;
    std::array<QAction*, 8> menm_edit_{}, menp_edit_{}, menm_del_{}, menp_del_{};
    QAction* menm_dsp_edit_ = nullptr;
    QAction* menm_dsp_del_ = nullptr;
    QAction* menp_dsp_edit_ = nullptr;
    QAction* menp_dsp_del_ = nullptr;
    QAction* menm_dsp_rem_all_ = nullptr;
    QAction* menp_dsp_dall_ = nullptr;
    QAction* menm_dsp_add_ = nullptr;
    QAction* menp_dsp_add_ = nullptr;
    QAction* menm_dsp_def_ = nullptr;
    QAction* menp_dsp_def_ = nullptr;
};
