#pragma once
// The two chart pages, live and off-line, as one piece: a chart_view per
// chart with its setup grid and mouse work, the scale dialog, the display
// channels (chart_channels), and the commands of the "Chart" menu and of the
// chart popup menu that act on the chart of the visible page. The window
// builds one, hands it its two pages and menu entries and tells it which
// chart is shown; it keeps only the tool bar's follow buttons, which it
// refreshes on follow_state_changed. Tests and the program entry reach the
// charts here (TMainForm::chart_room), and removing a device takes its live
// channels through device_chart_host.

#include "charts/chart_channels.h"
#include "devices/device_list.h"
#include "model/chart_index.h"

#include <QObject>
#include <QPoint>

#include <array>
#include <functional>

class QAction;
class QWidget;
class Tscale_setup;
class chart_interaction;
class chart_setup_grid;
class chart_view;

// The window's pieces that the chart pages work: the two pages and the
// entries of the "Chart" menu and the chart popup menu, each command as its
// pair (menu, popup).
struct t_chart_page_controls {
    QWidget* page_live = nullptr;        // tab_online
    QWidget* page_arch = nullptr;        // tab_offline
    std::array<QAction*, 2> scale{};     // menm_dsp_scale, menp_dsp_scale: the scale dialog
    std::array<QAction*, 2> use_default{};    // menm_dsp_def, menp_dsp_def
    std::array<QAction*, 2> store_default{};  // menm_dsp_use_default, menp_dsp_set_def
    std::array<QAction*, 2> scan_all{};  // menm_dsp_all, menp_dsp_all
    t_channel_menus channels;            // the channel entries (chart_channels)
};

class chart_pages final : public QObject, public chart_channels_host, public device_chart_host {
    Q_OBJECT

public:
    // `shown_chart` tells the chart of the visible page (0 live, 1
    // off-line), -1 on the other pages; `form` parents the pages' dialogs.
    chart_pages(const t_chart_page_controls& controls, std::function<int()> shown_chart, QWidget* form);

    chart_channels& channels() { return *channels_; }
    // Chart draw_idx, nullptr for an index out of range.
    chart_view* chart(int draw_idx) const;

    // Rebuilds chart draw_idx: with full_diag its scales and view are fitted
    // to all data anew.
    void create_draw(int draw_idx, bool full_diag, bool upd_scr_bar);
    // The first drawing of both charts at the end of start-up.
    void build_charts();
    // The grids' columns take the width of their header texts.
    void keep_headers_whole();

    // chart_channels_host and device_chart_host
    void upd_chart(int chart_id, bool full_diag) override;
    // device_chart_host: channels().delete_chan.
    void delete_chan(int chan, int chan_mode, bool skip_ask, bool upd_dsp) override;
    int visible_chart() const override;
    bool default_scaling_stored(int chart_id) const override;
    void enable_default_scaling(int chart_id, bool enabled) override;

    // The chart commands, for the chart of the visible page; nothing on the
    // other pages.
    void open_scale_dialog();
    void menp_dsp_defClick();
    // Stores the chart's present scaling as its default.
    void store_default_scaling();
    // Fits scales and view to all data.
    void menm_dsp_allClick();

signals:
    // The live chart started or stopped following its newest data.
    void follow_state_changed();
    // The right button went down over a setup grid's cell (slot and column
    // -1 when none) at `global`: the calibration menu or the channel menu.
    void grid_context_wanted(int chart, int slot, int column, QPoint global);

private:
    // A unit box changed: the temperature autoscale buttons name the unit,
    // the chart of the visible page is scanned anew in it.
    void chart_unit_changed();

    std::function<int()> shown_chart_;
    chart_channels* channels_ = nullptr;   // children of the form
    std::array<chart_view*, CHART_COUNT> views_{};
    std::array<chart_setup_grid*, CHART_COUNT> grids_{};
    std::array<chart_interaction*, CHART_COUNT> mice_{};
    Tscale_setup* scale_dialog_ = nullptr;
};
