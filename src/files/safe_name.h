#pragma once
#include <QString>

// Replaces every character that is not a blank, "+", "-", a digit, an ASCII
// letter, "_", "~" or one of the umlauts Ä Ö Ü ä ö ü by "~". The length is kept.
// Used for channel tags in the settings file and for the pieces of log file names.
QString safe_name(const QString& text);
