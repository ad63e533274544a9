// The once-a-second refresh of the running program (Timer1).

#include "main_form.h"

void TMainForm::Timer1Timer()
{
    // The device indicators and the status group follow the service's state.
    // The live chart's follow step joins here once the charts exist.
    update_status_display();
}
