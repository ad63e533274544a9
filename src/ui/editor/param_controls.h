#pragma once
// The controls of the parameter pages that param_tab binds by name, each
// taken from the member its page form generates. A control renamed or
// removed in a form therefore breaks the build, not the binding: the table
// spells every control as a member, and the name param_tab looks for is that
// member's own spelling.

#include <QHash>
#include <QLatin1StringView>
#include <QString>

#include <vector>

class QWidget;

namespace Ui {
class Tpage_base;
class Tpage_inputs;
class Tpage_batchmode;
class Tpage_outputs;
class Tpage_products;
}

struct t_bound_control {
    QLatin1StringView name;   // the name param_tab gives the control
    QWidget* widget;
};

class param_controls {
public:
    param_controls(const Ui::Tpage_base& base, const Ui::Tpage_inputs& inputs, const Ui::Tpage_batchmode& batchmode,
                   const Ui::Tpage_outputs& outputs, const Ui::Tpage_products& products);

    // Every bound control, page by page in form order.
    const std::vector<t_bound_control>& all() const { return controls_; }
    // The name a control is bound by; empty when param_tab does not bind it.
    QString name_of(const QWidget* control) const { return names_.value(control); }
    bool is_bound(const QWidget* control) const { return names_.contains(control); }
    // The control bound to `name`, nullptr when there is none.
    QWidget* named(const QString& name) const;

private:
    std::vector<t_bound_control> controls_;
    QHash<const QWidget*, QString> names_;
};
