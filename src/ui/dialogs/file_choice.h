#pragma once
// The file-choice dialogs of the program: parameter sets and the exports.
// Each starts in the folder of the file last chosen in any of them, kept in
// "\last_path.cfg" in the settings folder, and stores the chosen file's folder
// there again. Filters are given as "|"-separated pairs of a label and a
// pattern ("Quil parameter file (*.qcfg)|*.qcfg").

#include <QString>

class QWidget;

// The parent of the dialogs (the main window); none by default.
void set_file_choice_parent(QWidget* parent);

// A save dialog with the filter "description(*.extension)|*.extension|All
// Files(*.*)|*.*". The chosen path, or "" when cancelled.
QString select_save_file(const QString& description, const QString& extension, const QString& title);

// select_save_file, then for an existing file the question "File already
// exists. Overwrite?" (message 66). The old file is not touched here: the
// caller writes the new one beside it and renames it over the old one, so a
// failed write leaves the old file whole. A file that cannot be replaced (a
// folder, a read-only file, a folder without write access) gives message 67
// and "". "" too when cancelled or not confirmed.
QString select_new_file(const QString& title, const QString& extension, const QString& description);

// An open dialog with the given filter followed by "All Files(*.*)|*.*". The
// chosen path, or "" when cancelled.
QString select_open_file(const QString& filter, const QString& title);
