/*
 * Decides from the shared m_stat state (selected device, access level, service flag) whether an
 * access code is granted, and shows or hides the page controls tied to the Expert level and to
 * service mode. apply_service_mode rewrites acc_level, which apply_access_mode reads, so calling
 * apply_access_mode afterwards makes the expert controls follow the new level.
 */
#include "param_access.h"

#include "ui_page_base.h"
#include "ui_page_outputs.h"
#include "ui_page_products.h"

#include "control_tag.h"
#include "model/common_data.h"
#include "model/param_tab.h"

#include <initializer_list>

bool access_allowed(uint8_t access)
{
    const bool device = m_stat.dev_selected >= 0;
    switch (access) {
    case ACC_EVERYONE: return true;
    case ACC_EXPERT: return m_stat.acc_level > 0;
    case ACC_SERVICE: return m_stat.service_ena;
    case ACC_DEVICE: return device;
    // Needs all three at once: a selected device (dev_selected of 0 or more), acc_level above 0
    // and service_ena.
    case ACC_DEVICE_SERVICE: return device && m_stat.acc_level > 0 && m_stat.service_ena;
    default: return false;
    }
}

param_access_view::param_access_view(const Ui::Tpage_base& base, const Ui::Tpage_outputs& outputs,
                                     const Ui::Tpage_products& products)
    : base_(base)
    , outputs_(outputs)
    , products_(products)
{
}

void param_access_view::apply_access_mode() const
{
    const bool expert = m_stat.acc_level > 0;
    for (QWidget* control : std::initializer_list<QWidget*>{base_.grp_serial_if, products_.lbl_scr_filt,
                                                            products_.txt_scr_filt, products_.x_lbl_scr_filt_u,
                                                            products_.lbl_prod_crc, products_.x_lbl_prod_crc})
        control->setVisible(expert);
    // The alarm group is collapsed to height 0 rather than hidden; Expert gives it back the height
    // tag_of takes from it, the one remember_group_heights stores in its Tag property.
    products_.grp_alarms->setFixedHeight(expert ? tag_of(products_.grp_alarms) : 0);
}

void param_access_view::apply_service_mode() const
{
    const bool service = m_stat.service_ena;
    // Service mode works in Expert; normal mode starts in User.
    m_stat.acc_level = service ? 1 : 0;
    for (QWidget* control : std::initializer_list<QWidget*>{outputs_.lbl_cal_4ma, outputs_.lbl_cal_20ma,
                                                            outputs_.scr_cal_4ma, outputs_.scr_cal_20ma,
                                                            outputs_.x_lbl_cal_4ma_val, outputs_.x_lbl_cal_20ma_val,
                                                            outputs_.cmd_calout_4, outputs_.cmd_calout_20})
        control->setVisible(service);
}

void param_access_view::remember_group_heights() const
{
    // The groups that User mode collapses keep their design height in Tag.
    for (QWidget* group : {static_cast<QWidget*>(products_.grp_alarms), static_cast<QWidget*>(products_.grp_filter)})
        group->setProperty("Tag", group->height());
}
