#pragma once
// The device list of the main window: the eight device panels with their
// names and hints, the per-device entries of the Devices menu, the list's
// popup menu, the keyboard cursor over the list and the selection of a device
// (or of the off-line configuration).
//
// It works on the controls it is given and reaches the configuration
// transfer and the pages through hooks, so the main window and a test's bare
// widgets drive it alike. The window routes the mouse on the panels and on
// the empty list here; the keys and the focus of the list it takes itself.

#include "model/common_data.h"

#include <QObject>

#include <array>
#include <functional>

class QAction;
class QCheckBox;
class QGridLayout;
class QKeyEvent;
class QLabel;
class QMenu;
class QWidget;
class device_panel;

class device_list_view : public QObject {
    Q_OBJECT

public:
    // The Devices menu's entries of one device slot.
    struct slot_entries {
        QAction* edit = nullptr;   // x_menm_dev_edit_N
        QAction* del = nullptr;    // x_menm_dev_del_N
        QAction* act = nullptr;    // x_menm_act_N
    };

    struct controls {
        QWidget* list = nullptr;            // gpl_devices, holds the panels
        QGridLayout* layout = nullptr;      // lay_devices
        QLabel* caption = nullptr;          // lbl_click_to_sel, names the list
        QCheckBox* off_line = nullptr;      // chk_off_line
        // Takes the focus before a click acts, so that an edit field being
        // left commits its value first (pgctrl_main).
        QWidget* focus_sink = nullptr;
        QMenu* popup = nullptr;             // menp_open
        QAction* menp_dev_edit = nullptr;
        QAction* menp_dev_delete = nullptr;
        QAction* menp_dev_act = nullptr;
        QAction* menp_dsp_path = nullptr;
        QAction* menp_dev_add = nullptr;
        QAction* menm_dev_edit = nullptr;   // the submenus' menu actions
        QAction* menm_dev_delete = nullptr;
        QAction* menm_dev_add = nullptr;
        QAction* menm_dev_setup = nullptr;  // the Device setup submenu's
        std::array<slot_entries, DEV_COUNT> entries{};
    };

    struct hooks {
        // Offers to write pending configuration changes; false when the
        // operator cancels and the selection must stay.
        std::function<bool()> confirm_changes;
        // Reads the configuration of `slot`; true when it was read.
        std::function<bool(int slot)> read_config;
        // Enter or F5 on the device that is selected already: its
        // configuration is read once more.
        std::function<void()> read_selected;
        // The tool bar's selection bits changed: the buttons show them.
        std::function<void()> tools_changed;
        // The selection was made: the pages show it.
        std::function<void()> selection_made;
    };

    device_list_view(const controls& c, hooks h, QObject* parent = nullptr);

    const std::array<device_panel*, DEV_COUNT>& panels() const { return panels_; }
    const std::array<slot_entries, DEV_COUNT>& entries() const { return ui.entries; }
    // Slot under the last right click (or menu key) on the list, -1 for the
    // empty part of the list.
    int popup_slot() const { return popup_slot_; }

    // All state pictures hidden (start-up).
    void layout_panels();
    // Shows the panels and menu entries of the slots in use and enables the
    // device menu commands.
    void refresh();
    // Shows the device entries of the popup menu for slot >= 0, hides them
    // for -1.
    void set_popup_items(int slot);
    // Makes `slot` the selected device, -1 for none (off-line); may ask about
    // unsaved changes and read the configuration.
    void select(int slot);

    // A mouse button on device panel `slot`, or on the empty list.
    void panel_pressed(int slot, Qt::MouseButton button);
    void list_pressed(Qt::MouseButton button);
    // The off-line check box was clicked.
    void off_line_clicked();
    // Opens the log folder of the popup's device in the file manager.
    void open_popup_log_folder();
    // Accessible names of the list and its panels from their texts.
    void name_list();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The list from the keyboard: it takes the focus as one stop of the Tab
    // chain; Up and Down (Home, End) move a cursor over the devices shown,
    // Enter or F5 selects the device under it and reads its configuration
    // (a read once more when it is selected already), the menu key opens the
    // popup menu for it. True when the key was taken.
    bool key_pressed(const QKeyEvent* key);
    // The device under the keyboard cursor shows it while the list has the
    // focus; a cursor on a device no longer shown moves to the selected
    // device or the first one shown.
    void show_key_cursor();
    void open_popup(int slot, QPoint global);
    void enable_device_commands(bool device);
    void show_selection_look(int selected);

    controls ui;
    hooks hooks_;
    std::array<device_panel*, DEV_COUNT> panels_{};
    int popup_slot_ = -1;
    // Slot under the keyboard cursor, -1 for none.
    int key_slot_ = -1;
};
