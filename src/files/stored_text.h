#pragma once
// Texts the operator types that end up in the settings file (device
// descriptions, log folders, channel descriptions, export separators) must
// not contain "|" (the field separator), U+001A (the end mark of the file) or
// characters above U+00FF (stored as one byte each). Any of them would make
// the settings file unreadable at the next start, and every setting would
// fall back to its default.
//
// The dialogs refuse such input with is_storable_text and show message
// MSG_TEXT_NOT_STORABLE; saving passes every text through make_storable_text
// as a safety net.

#include <QString>

// True when every character of the text can be stored.
bool is_storable_text(const QString& text);

// Position of the first character that cannot be stored, or -1.
qsizetype first_unstorable(const QString& text);

// Message MSG_TEXT_NOT_STORABLE for the text of a field: its "%1" becomes the
// first character that cannot be stored (the text table cannot hold "|"
// itself: there it breaks the line), then the field's caption and value as
// field_message shows them.
QString unstorable_text_message(const QString& caption, const QString& text);

// The text with every character that cannot be stored replaced by "~".
QString make_storable_text(const QString& text);

// For a text the program takes from elsewhere (the name of a language, which
// comes from a pack's file name): every character that cannot be stored, and
// every "&" followed by "#", is written as "&#N;" with N its decimal code.
// Other texts stay as they are, so fields written before read back unchanged;
// unescape_stored_text gives the original back.
QString escape_stored_text(const QString& text);
QString unescape_stored_text(const QString& text);
