// The once-a-second refresh of the running program (Timer1).

#include "main_form.h"

#include "chart/draw_stat.h"
#include "chart_view.h"

void TMainForm::Timer1Timer()
{
    // The device indicators and the status group follow the service's state;
    // the live chart follows new samples.
    update_status_display();
    chart(CHART_LIVE)->follow_tick();
}
