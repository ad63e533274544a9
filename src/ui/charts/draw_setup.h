#pragma once
// The display channel dialog: adds a channel to a chart or edits one. The live
// chart's channels take one measurement of a device of the connection list,
// the off-line chart's channels one measurement of a log file. The dialog
// works on a copy of the channel (w_chan); OK checks the entries and hands the
// channel to the store handler (chart_channels::store_channel), which copies
// it into the chart's list, filters or loads its data and redraws the chart.
//
// Like the device dialog it is opened without a modal loop: open_chan returns
// at once, the dialog is window-modal to the main window and stays on top of
// it. Every close emits closed().

#include "model/common_data.h"
#include "model/text_table.h"

#include <QColor>
#include <QDialog>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace Ui {
class Tdraw_setup;
}

class Tdraw_setup : public QDialog {
    Q_OBJECT

public:
    // Text-table form number of the dialog.
    static constexpr int FORM_NUMBER = FORM_DRAW_SETUP;

    explicit Tdraw_setup(QWidget* parent = nullptr);
    ~Tdraw_setup() override;

    int form_mode = 0;      // the chart edited: 0 live, 1 off-line
    int chan_id = 0;        // the channel slot
    bool new_chan = false;  // adding a channel (the slot is the first free one)
    t_dsp_chan w_chan;      // the channel as edited

    // Shows the dialog for channel `slot` of chart `mode`: a new channel
    // starts from an empty record, an existing one from a copy of the slot.
    void open_chan(int mode, int slot, bool is_new);

    // Texts of form 2 in the current language.
    void set_captions();
    // Layout for the chart (device list or file chooser), then w_chan into the controls.
    void restore_form();

    // Takes a confirmed channel: chart, slot, the record, whether it is new.
    using store_handler = std::function<void(int mode, int slot, const t_dsp_chan& chan, bool is_new)>;
    void set_store_handler(store_handler handler);

    // Controls, for the tests.
    QLineEdit* txt_chan_desc() const;
    QLineEdit* txt_src_file() const;
    QToolButton* cmd_dir_select() const;
    QComboBox* cmb_src_chan() const;
    QComboBox* cmb_meas_mode() const;
    QComboBox* cmb_med_depth() const;
    QLineEdit* txt_pt1() const;
    QLineEdit* txt_screw() const;
    QComboBox* cmb_line_thk() const;
    QToolButton* shp_color() const;
    QCheckBox* chk_display() const;
    QPushButton* cmd_ok() const;
    QPushButton* cmd_cancel() const;

    // Event handlers, also run by the controls.
    void cmb_meas_modeChange();
    void cmd_dir_selectClick();
    void shp_colorMouseDown();
    void txt_pt1Exit();
    void txt_screwExit();
    void cmd_okClick();
    void cmd_cancelClick();

signals:
    // Emitted after every close of the dialog.
    void closed();

public slots:
    void done(int result) override;

private:
    void show_color();
    void enable_filters();
    bool check_storable(const QString& text, const QLabel* caption);

    std::unique_ptr<Ui::Tdraw_setup> ui;
    store_handler store_;
    bool checking_ = false;   // a leave check is showing its message
};
