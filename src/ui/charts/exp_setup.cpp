/*
 * Builds the export separator dialog, fills its two editable boxes from common_setup and, on OK,
 * copies their texts back. Cancel, Escape and the window's close button all close through
 * QDialog::reject and store nothing.
 */
#include "charts/exp_setup.h"
#include "ui_exp_setup.h"

#include "chart/csv_export.h"
#include "model/common_data.h"
#include "widgets/text_walkers.h"

Texp_setup::Texp_setup(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Texp_setup>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // Fixes the window at the size the form was laid out with.
    setFixedSize(size());
    connect(ui->cmd_ok, &QPushButton::clicked, this, &Texp_setup::cmd_okClick);
    connect(ui->cmd_cancel, &QPushButton::clicked, this, &Texp_setup::cmd_cancelClick);
}

Texp_setup::~Texp_setup() = default;

QComboBox* Texp_setup::x_cmb_decp() const { return ui->x_cmb_decp; }
QComboBox* Texp_setup::x_cmb_fsep() const { return ui->x_cmb_fsep; }
QPushButton* Texp_setup::cmd_ok() const { return ui->cmd_ok; }
QPushButton* Texp_setup::cmd_cancel() const { return ui->cmd_cancel; }

void Texp_setup::open_dialog()
{
    set_captions();
    restore_form();
    show();
    activateWindow();
}

void Texp_setup::set_captions()
{
    apply_form_texts(this, FORM_NUMBER);
}

void Texp_setup::restore_form()
{
    // Nothing stored yet means the locale's separators: show that item.
    const auto shown = [](const QString& stored) {
        return stored.isEmpty() ? QString::fromUtf16(EXP_SEP_DEFAULT) : stored;
    };
    ui->x_cmb_decp->setEditText(shown(common_setup.decp_separator));
    ui->x_cmb_fsep->setEditText(shown(common_setup.field_separator));
    ui->x_cmb_decp->setFocus();
}

void Texp_setup::cmd_okClick()
{
    common_setup.decp_separator = ui->x_cmb_decp->currentText();
    common_setup.field_separator = ui->x_cmb_fsep->currentText();
    accept();
}

void Texp_setup::cmd_cancelClick()
{
    QDialog::reject();
}

void Texp_setup::reject()
{
    // cmd_cancelClick calls QDialog::reject directly rather than this override, so Escape and the
    // close button act like Cancel without recursing.
    cmd_cancelClick();
}
