#pragma once
// Who may change what on the parameter pages: the access rule of a param_tab
// row, and the controls that only the Expert level or service mode shows.

#include <cstdint>

namespace Ui {
class Tpage_base;
class Tpage_outputs;
class Tpage_products;
}

// Who may change a control with this access code (0 everyone, 1 expert,
// 2 service mode, 3 a device is selected, 4 a device in expert and service
// mode; any other code nobody).
bool access_allowed(uint8_t access);

class param_access_view {
public:
    param_access_view(const Ui::Tpage_base& base, const Ui::Tpage_outputs& outputs,
                      const Ui::Tpage_products& products);

    // The controls that only experts see (the serial interface, the alarms,
    // the screw filter, the products CRC): shown in Expert, hidden (the
    // alarm group collapsed) in User mode.
    void apply_access_mode() const;
    // The access level service mode starts with (Expert, else User) and the
    // output calibration controls, shown only in service mode.
    void apply_service_mode() const;
    // Remembers the design heights of the groups User mode collapses (their
    // Tag), as start-up does before the first apply_access_mode.
    void remember_group_heights() const;

private:
    const Ui::Tpage_base& base_;
    const Ui::Tpage_outputs& outputs_;
    const Ui::Tpage_products& products_;
};
