#pragma once
// The system's regional separators, copied once at start-up. Number formatting
// and parsing, CSV export and time labels use them, so the program writes and
// reads numbers the way the operator's locale does.

#include <QChar>
#include <QDateTime>

extern QChar dec_sep;    // decimal separator, "." or ","
extern QChar list_sep;   // list separator of the locale (CSV fields)
extern QChar time_sep;   // between hours, minutes and seconds
extern QChar date_sep;   // between day, month and year

// The base of "a count of seconds shown as a time of day": 1 January 1980, 00:00.
extern QDateTime time_base;

// Copies the separators of the system locale into the four globals.
void read_regional_separators();

// time_base := 1 January 1980, 00:00:00.000.
void set_time_base();
