// The once-a-second refresh of the running program (Timer1).

#include "main_form.h"

#include "chart/draw_stat.h"
#include "chart_view.h"

#include <QDebug>

void TMainForm::Timer1Timer()
{
    // The device indicators and the status group follow the service's state;
    // the live chart follows new samples.
    // The window has no journal: what the upkeep did and the daily warning
    // go to standard error (the session's journal); the panels show the
    // warning for as long as it holds.
    const disk_budget::t_lines lines = disks->tick();
    for (const QString& line : lines.info)
        qInfo().noquote() << line;
    for (const QString& line : lines.problems)
        qWarning().noquote() << line;
    update_status_display();
    chart(CHART_LIVE)->follow_tick();
}
