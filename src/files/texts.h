#pragma once
// The texts in use and the lookups every window goes through. Keys, kinds and
// numbers always come from the built-in table (model/text_table.h); only the
// texts change when a language pack is loaded. User-interface thread only.

#include "model/text_table.h"

#include <QString>
#include <array>

using text_set = std::array<QString, TEXT_ROWS>;

// Element i is the text in use for row i of text_tab.
extern text_set curr_texts;

// Application title, set from the text of kind TXT_APP_NAME by apply_app_texts.
extern QString app_title;

// The built-in English texts, row by row.
text_set built_in_texts();

// curr_texts := the built-in texts.
void reset_texts();

// Every "|" becomes CR LF; for every three bars one more CR LF is appended.
// Used for messages and hints; captions keep their bars.
QString expand_line_breaks(const QString& text);

// Removes the first "|"-separated field from list and returns it. "a||b" gives
// "a", "" and "b"; a trailing bar gives no empty last field.
QString split_first(QString& list);

// Text of message msg_no through expand_line_breaks, or "text index unknown..."
// when no message row carries that number. A message of ADDED_MESSAGES that
// the texts in use leave empty gives its built-in text.
QString get_msg_text(int msg_no);

// A message about one field of a dialog: message msg_no, then on its own line
// the field's caption and the offending value in quotes. Everything but the
// value comes from the text table, so a language pack translates it.
QString field_message(int msg_no, const QString& caption, const QString& value);
// The same with a message already filled in (one with a %1 argument).
QString field_message(const QString& message, const QString& caption, const QString& value);

// Text for control key of form form_no; kind is TXT_CAPTION (caption or item
// list) or TXT_HINT. Rows of kinds 17 and 18 answer any request, chosen by
// output_is_current. Empty when no row answers. A row of ADDED_ROWS that the
// texts in use leave empty gives its built-in text.
QString get_ctrl_text(const QString& key, int kind, int form_no);

// caption := the form caption of form_no; left unchanged when there is none.
// An added row left empty gives its built-in text, as in get_ctrl_text.
void get_form_caption(int form_no, QString& caption);

// True when the configuration being edited (the selected device's edit image,
// or the off-line image when no device is selected) has its analog output in
// current mode (parameter word 0 is 0).
bool output_is_current();

// app_title := the application title text; with_paths also sets cfg_dir and
// data_dir to the relative folder names of the texts in use.
void apply_app_texts(bool with_paths);
