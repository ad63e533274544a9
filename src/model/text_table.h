#pragma once
// The built-in English text table. Every text the user interface shows is a
// row of this table: control captions and hints, combo-box item lists, grid
// column headers, form captions, the application title, the relative names of
// the two work folders and the numbered messages. The row order is the line
// order of a language pack, so rows never move, spare rows included.

#include <cstdint>

// What a row's text is.
enum text_kind_t : int32_t {
    TXT_CAPTION = 0,        // caption; for a combo box its items, for a grid its
                            // column headers, fields separated by "|"
    TXT_MESSAGE = 6,        // message number ref_no
    TXT_FORM_CAPTION = 10,  // caption of form ref_no
    TXT_APP_NAME = 11,      // application title
    TXT_SPARE = 12,         // unused row, empty text
    TXT_HINT = 16,          // tool tip of a control
    TXT_CAPTION_MA = 17,    // caption while the analog output is in current mode
    TXT_CAPTION_V = 18,     // caption while the analog output is in voltage mode
    TXT_DATA_PATH = 19,     // relative name of the data folder
    TXT_CFG_PATH = 20,      // relative name of the settings folder
};

// Form numbers (ref_no of every row that is not a message).
enum form_no_t : int32_t {
    FORM_MAIN = 0,          // main window
    FORM_DEV_SETUP = 1,     // device connections dialog
    FORM_DRAW_SETUP = 2,    // display channel dialog
    FORM_CALIB_IN = 3,      // calibration capture dialog
    FORM_SCALE_SETUP = 5,   // chart scale dialog
    FORM_CALIB_POINTS = 6,  // calibration points window
    FORM_EXP_SETUP = 7,     // export setup dialog
    FORM_DLG_BOX = 8,       // message box
    FORM_PUBLISH_SETUP = 9, // publishing dialog (MQTT broker)
    FORM_LOGGING_SETUP = 10, // log files dialog (disk budget of the day logs)
};

constexpr int TEXT_ROWS = 675;
constexpr int MSG_ROW_BASE = 551;   // message n is row MSG_ROW_BASE + n
constexpr int MSG_COUNT = 114;      // messages 0..113

// Rows that were spare in the first text table and carry texts now. Language
// packs made for that table leave them empty; such a row shows its built-in
// text rather than nothing (a caption, hint or form caption).
struct t_row_range {
    int first;
    int last;
};
constexpr t_row_range ADDED_ROWS[] = {
    {124, 141},   // the Publishing dialog and its menu item
    {153, 158},   // its format and Sparkplug ids
    {665, 674},   // the Log files dialog and its menu item
};

struct t_text_row {
    const char* key;        // control name, or a descriptive key; ASCII
    int32_t kind;           // text_kind_t
    int32_t ref_no;         // message number for TXT_MESSAGE, else form number
    const char16_t* text;   // built-in English text
};

extern const t_text_row text_tab[TEXT_ROWS];
