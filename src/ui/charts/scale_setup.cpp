/*
 * setup_form copies one chart's draw_stat entry into the combo boxes and six working floats.
 * setup_lng applies the captions, and restore_form formats the floats into the edit boxes. Each
 * box is checked when it is left: box_left stores the typed number into its float or keeps the old
 * one, then rewrites the box from the float. OK writes the floats back to draw_stat[chart] in
 * ascending pairs, together with the combo and check settings. Cancel drops them, and the next
 * open_chart reloads them.
 */
#include "charts/scale_setup.h"

#include "charts/scale_check_text.h"
#include "dialogs/dlg_box.h"
#include "widgets/numeric_key_filter.h"
#include "widgets/text_walkers.h"

#include "chart/chart_scales.h"
#include "chart/draw_stat.h"
#include "chart/scale_text.h"
#include "model/text_table.h"

#include "ui_scale_setup.h"

#include <utility>

Tscale_setup::Tscale_setup(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Tscale_setup>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Window-modal: only the parent window is blocked from input.
    setWindowModality(Qt::WindowModal);
    for (QLineEdit* box : {ui->txt_h_min, ui->txt_h_max, ui->txt_t_min, ui->txt_t_max})
        new numeric_key_filter(box, true);
    for (QLineEdit* box : {ui->txt_r_min, ui->txt_r_max})
        new numeric_key_filter(box, false);
    for (QLineEdit* box : {ui->txt_h_min, ui->txt_h_max, ui->txt_t_min, ui->txt_t_max, ui->txt_r_min, ui->txt_r_max})
        connect(box, &QLineEdit::editingFinished, this, [this, box] { box_left(box); });
    // Choosing other h decimals reformats every box from the working floats.
    connect(ui->cmb_decp_h, &QComboBox::activated, this, [this] { restore_form(); });
    connect(ui->cmd_ok, &QPushButton::clicked, this, &Tscale_setup::cmd_okClick);
    // Rejecting writes nothing to draw_stat.
    connect(ui->cmd_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

Tscale_setup::~Tscale_setup() = default;

QComboBox* Tscale_setup::cmb_scale_time() const { return ui->cmb_scale_time; }
QComboBox* Tscale_setup::cmb_decp_h() const { return ui->cmb_decp_h; }
QComboBox* Tscale_setup::cmb_sel_grid() const { return ui->cmb_sel_grid; }
QCheckBox* Tscale_setup::chk_raw_invert() const { return ui->chk_raw_invert; }
QCheckBox* Tscale_setup::chk_use_as_default() const { return ui->chk_use_as_default; }
QLineEdit* Tscale_setup::txt_h_min() const { return ui->txt_h_min; }
QLineEdit* Tscale_setup::txt_h_max() const { return ui->txt_h_max; }
QLineEdit* Tscale_setup::txt_t_min() const { return ui->txt_t_min; }
QLineEdit* Tscale_setup::txt_t_max() const { return ui->txt_t_max; }
QLineEdit* Tscale_setup::txt_r_min() const { return ui->txt_r_min; }
QLineEdit* Tscale_setup::txt_r_max() const { return ui->txt_r_max; }
QPushButton* Tscale_setup::cmd_ok() const { return ui->cmd_ok; }
QPushButton* Tscale_setup::cmd_cancel() const { return ui->cmd_cancel; }

QString Tscale_setup::time_scale_text(int32_t sec_per_div, bool hours)
{
    // With hours set, 7200 gives "2 h/div" and 5400 gives "90 min/div". Item 0 passes false, so
    // 3600 shows as "60 min/div" and 45 as "45 s/div".
    if (hours && sec_per_div % 3600 == 0)
        return QString::number(sec_per_div / 3600) + QStringLiteral(" h/div");
    if (sec_per_div % 60 == 0)
        return QString::number(sec_per_div / 60) + QStringLiteral(" min/div");
    return QString::number(sec_per_div) + QStringLiteral(" s/div");
}

void Tscale_setup::open_chart(int draw_idx)
{
    chart = draw_idx;
    // setup_form must run first: setup_lng keeps the grid index it set, and restore_form reads the
    // decimals it set.
    setup_form();
    setup_lng();
    restore_form();
    show();
    raise();
    activateWindow();
}

void Tscale_setup::setup_form()
{
    const t_draw_stat& ds = draw_stat[chart];
    ui->chk_use_as_default->setChecked(false);
    ui->cmb_scale_time->clear();
    // Item 0 is the chart's current seconds per division, so time_scale_idx 0 keeps it unchanged.
    ui->cmb_scale_time->addItem(time_scale_text(ds.sec_per_div, false));
    for (int i = 1; i <= TIME_SCALE_COUNT; ++i)
        ui->cmb_scale_time->addItem(time_scale_text(time_scale_tab[i], true));
    ui->cmb_scale_time->setCurrentIndex(ds.time_scale_idx);
    ui->cmb_decp_h->setCurrentIndex(ds.decp_h);
    ui->chk_raw_invert->setChecked(ds.raw_invert);
    ui->cmb_sel_grid->setCurrentIndex(ds.grid_sel);
    h_min = ds.h_min;
    h_max = ds.h_max;
    t_min = ds.t_min;
    t_max = ds.t_max;
    r_min = ds.r_min;
    r_max = ds.r_max;
}

void Tscale_setup::setup_lng()
{
    // The grid selection made by setup_form is read before the texts are applied and put back
    // after.
    const int grid = ui->cmb_sel_grid->currentIndex();
    apply_form_texts(this, FORM_SCALE_SETUP);
    ui->cmb_sel_grid->setCurrentIndex(grid);
}

void Tscale_setup::restore_form()
{
    // The combo's item index is used directly as the number of decimals for the h boxes. The t
    // boxes always use 1 and the r boxes 0.
    const int decimals = ui->cmb_decp_h->currentIndex();
    ui->txt_h_min->setText(format_fixed(h_min, decimals));
    ui->txt_h_max->setText(format_fixed(h_max, decimals));
    ui->txt_t_min->setText(format_fixed(t_min, 1));
    ui->txt_t_max->setText(format_fixed(t_max, 1));
    ui->txt_r_min->setText(format_fixed(r_min, 0));
    ui->txt_r_max->setText(format_fixed(r_max, 0));
    const QString unit = temp_unit_text(draw_stat[chart].temp_unit);
    ui->x_lbl_unit_t1->setText(unit);
    ui->x_lbl_unit_t2->setText(unit);
}

void Tscale_setup::box_left(QLineEdit* box)
{
    // Nothing is checked while the dialog is hidden, for example when a box loses focus as the
    // dialog closes.
    if (!isVisible())
        return;
    struct rule {
        float* value;
        float lower, upper;
        int digits;
    };
    const int h_digits = ui->cmb_decp_h->currentIndex();
    // Only the six boxes connected in the constructor call here, so the last branch is txt_r_max.
    rule r{};
    if (box == ui->txt_h_min)
        r = {&h_min, H_LOWEST, H_HIGHEST, h_digits};
    else if (box == ui->txt_h_max)
        r = {&h_max, H_LOWEST, H_HIGHEST, h_digits};
    else if (box == ui->txt_t_min)
        r = {&t_min, T_LOWEST, T_HIGHEST, 1};
    else if (box == ui->txt_t_max)
        r = {&t_max, T_LOWEST, T_HIGHEST, 1};
    else if (box == ui->txt_r_min)
        r = {&r_min, R_LOWEST, R_HIGHEST, 0};
    else
        r = {&r_max, R_LOWEST, R_HIGHEST, 0};
    // The working float is passed by reference and changes only when the check stores it.
    const t_scale_box_check check = check_scale_number(box->text(), r.lower, r.upper, r.digits, *r.value);
    if (!check.stored)
        show_error(scale_check_text(check));
    // After a refusal the float keeps its old value, so the box shows that value again and never
    // keeps refused text.
    box->setText(format_fixed(*r.value, r.digits));
}

void Tscale_setup::cmd_okClick()
{
    // A box being edited is checked first, as when it is left.
    ui->cmd_ok->setFocus();
    t_draw_stat& ds = draw_stat[chart];
    // A reversed pair is swapped: h_min 50 and h_max 10 are stored as 10 and 50. Equal values are
    // kept as they are.
    auto ascending = [](float a, float b) { return a <= b ? std::pair{a, b} : std::pair{b, a}; };
    std::tie(ds.h_min, ds.h_max) = ascending(h_min, h_max);
    std::tie(ds.t_min, ds.t_max) = ascending(t_min, t_max);
    std::tie(ds.r_min, ds.r_max) = ascending(r_min, r_max);
    ds.grid_sel = ui->cmb_sel_grid->currentIndex();
    ds.time_scale_idx = ui->cmb_scale_time->currentIndex();
    ds.decp_h = ui->cmb_decp_h->currentIndex();
    ds.raw_invert = ui->chk_raw_invert->isChecked();
    // set_def_scale runs after ds is updated, so the default is taken from the new values.
    if (ui->chk_use_as_default->isChecked())
        set_def_scale(chart);
    // Emitted before accept, so receivers already find draw_stat updated.
    emit applied(chart);
    accept();
}
