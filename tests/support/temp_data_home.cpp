#include "support/temp_data_home.h"

#include <QtGlobal>

temp_data_home::temp_data_home()
    : had_value_(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
      old_value_(qgetenv("XDG_DATA_HOME"))
{
    qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
}

temp_data_home::~temp_data_home()
{
    if (had_value_)
        qputenv("XDG_DATA_HOME", old_value_);
    else
        qunsetenv("XDG_DATA_HOME");
}
