#pragma once
// The languages offered in the Language menu: the packs "*.lngpack" found in
// the start folder and then in the program's installed data folder, at most
// five, kept in common_setup.lng_config. The list is
// rebuilt at every start; only the name of the language in use (curr_lng) is
// stored with the settings.

#include <QString>

constexpr int LNG_MAX = 5;   // languages listed; further packs are ignored

// The current directory when the program started; packs are looked for there.
extern QString start_dir;

// Language name of a pack file: the part before the first "_", or when there is
// none, before the first ".". "Englisch_v2.lngpack" gives "Englisch".
QString language_name(const QString& file_name);

// The installed data folder that holds the template and the packs shipped with
// the program (<prefix>/share/quil-config). Tests point it elsewhere; empty
// means none.
QString installed_pack_dir();
void set_installed_pack_dir(const QString& folder);

// Full path of the pack of list entry `entry`: in start_dir, or the full path
// kept for a pack of the installed data folder.
QString lng_pack_path(int entry);

// Start-up: lists the packs of start_dir, then those of the installed data
// folder, each in the order the file system returns them, and loads the first
// readable one; packs that fail in front of it leave the list. No pack at all
// is noted in init_log.
void find_language_packs();

// Loads the first listed pack of that name; on success it becomes curr_lng. A
// pack that fails is removed from the list.
bool select_language(const QString& name);

// Removes entry `index` from the list.
void remove_language(int index);

// After the settings are read: with more than one pack, the stored language,
// else "Englisch", else the first listed one becomes the language in use.
void choose_start_language();

// The Language menu: loads entry `entry`; on success it becomes curr_lng. A
// pack that fails stays in the list (the caller shows message 81).
bool switch_language(int entry);
