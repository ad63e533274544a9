// The once-a-second refresh of the running program (Timer1).

#include "window/main_form.h"
#include "charts/chart_pages.h"

#include "chart/draw_stat.h"
#include "charts/chart_view.h"
#include "publishing/logging_setup.h"

#include <QDebug>

void TMainForm::Timer1Timer()
{
    // The device indicators and the status group follow the service's state;
    // the live chart follows new samples.
    tick_disk_budget();
    update_status_display();
    charts->chart(CHART_LIVE)->follow_tick();
}

void TMainForm::tick_disk_budget()
{
    // The window has no journal: what the upkeep did and the daily warning
    // go to standard error (the session's journal); the panels show the
    // warning for as long as it holds, and the Log files dialog the last
    // upkeep pass.
    const disk_budget::t_lines lines = disks->tick();
    for (const QString& line : lines.info)
        qInfo().noquote() << line;
    for (const QString& line : lines.problems)
        qWarning().noquote() << line;
    show_upkeep_pass();
}

void TMainForm::show_upkeep_pass()
{
    if (logging_setup && logging_setup->isVisible())
        logging_setup->show_upkeep(upkeep_pass_text(disks->last_pass(), disks->upkeep_running()));
}
