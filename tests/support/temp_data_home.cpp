/*
 * Points both XDG variables at a temporary folder and puts back the previous values on
 * destruction. Whether each variable was set at all is recorded separately, so a variable that was
 * unset is unset again rather than left empty.
 */
#include "support/temp_data_home.h"

#include <QtGlobal>

namespace {

void restore(const char* name, bool had_value, const QByteArray& old_value)
{
    // qgetenv cannot tell an empty value from a missing one, hence the separate flag.
    if (had_value)
        qputenv(name, old_value);
    else
        qunsetenv(name);
}

}

temp_data_home::temp_data_home()
    : had_value_(qEnvironmentVariableIsSet("XDG_DATA_HOME")),
      old_value_(qgetenv("XDG_DATA_HOME")),
      had_state_(qEnvironmentVariableIsSet("XDG_STATE_HOME")),
      old_state_(qgetenv("XDG_STATE_HOME"))
{
    qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
    qputenv("XDG_STATE_HOME", (dir_.path() + QStringLiteral("/state")).toLocal8Bit());
}

temp_data_home::~temp_data_home()
{
    restore("XDG_DATA_HOME", had_value_, old_value_);
    restore("XDG_STATE_HOME", had_state_, old_state_);
}
