#pragma once
// Tscale_setup: the chart scale dialog. Works on copies of one chart's
// ranges, time scale, decimals, raw direction and grid selection; OK stores
// them into the chart (and, when asked, as its default scaling) and emits
// applied(), Cancel drops them. It stays on top and keeps the main window
// from input while it is open.

#include <QDialog>

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace Ui {
class Tscale_setup;
}

class Tscale_setup : public QDialog {
    Q_OBJECT

public:
    explicit Tscale_setup(QWidget* parent = nullptr);
    ~Tscale_setup() override;

    // Opens the dialog for chart `draw_idx` (0 live, 1 off-line).
    void open_chart(int draw_idx);

    // Items of cmb_scale_time: item 0 the current seconds per division,
    // items 1 .. 11 the entries of time_scale_tab.
    static QString time_scale_text(int32_t sec_per_div, bool hours);

    QComboBox* cmb_scale_time() const;
    QComboBox* cmb_decp_h() const;
    QComboBox* cmb_sel_grid() const;
    QCheckBox* chk_raw_invert() const;
    QCheckBox* chk_use_as_default() const;
    QLineEdit* txt_h_min() const;
    QLineEdit* txt_h_max() const;
    QLineEdit* txt_t_min() const;
    QLineEdit* txt_t_max() const;
    QLineEdit* txt_r_min() const;
    QLineEdit* txt_r_max() const;
    QPushButton* cmd_ok() const;
    QPushButton* cmd_cancel() const;

signals:
    // The chart's settings were changed by OK.
    void applied(int draw_idx);

private:
    void setup_form();
    void setup_lng();
    void restore_form();
    void box_left(QLineEdit* box);
    void cmd_okClick();

    std::unique_ptr<Ui::Tscale_setup> ui;
    int chart = 0;
    // Working copies: h, t, r minimum and maximum.
    float h_min = 0, h_max = 0, t_min = 0, t_max = 0, r_min = 0, r_max = 0;
};
