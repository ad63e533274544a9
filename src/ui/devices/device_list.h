#pragma once
// The list of device slots, common_setup.dev_conn[0..7]: adding a device,
// editing it in the device connections dialog, removing it (the later slots
// move down by one, their live chart channels follow them) and switching its
// acquisition on and off.
//
// These are the handlers behind the device menus, the device list's popup
// menu and the "new device" tool button; the slot bookkeeping without the
// window (the free slot, a new device's presets) is in files/device_slots.h.
// They need a few services of the main window, given through
// device_list_host, and removing a device those of the charts, given through
// device_chart_host. The main window also connects the dialog's closed()
// signal to its refresh_device_list.

class TDlg_setup;

// What the device list needs from the main window.
class device_list_host {
public:
    virtual ~device_list_host() = default;
    // Makes `slot` the selected device, -1 for none (may offer to write
    // pending configuration changes first).
    virtual void select_device(int slot) = 0;
    // Shows the device panels and menu entries of the slots in use.
    virtual void refresh_device_list() = 0;
    // A device was added, changed or removed, or its acquisition switched:
    // the host keeps the settings file up to date (the main window writes
    // it at once). Nothing by default.
    virtual void device_list_changed() {}
};

// What removing a device needs of the charts: its live channels go, and the
// live chart shows the rest.
class device_chart_host {
public:
    virtual ~device_chart_host() = default;
    // Removes live (chan_mode 0) or off-line (1) chart channel `chan`,
    // moving the later channels down; asks first unless skip_ask; redraws
    // and refreshes the channel menus only with upd_dsp.
    virtual void delete_chan(int chan, int chan_mode, bool skip_ask, bool upd_dsp) = 0;
    // Refreshes the channel menus and grid of a chart and redraws it.
    virtual void upd_chart(int chart_id, bool full_diag) = 0;
};

// Presets the first free slot and opens the dialog for it; the selected
// device stays selected. False (and nothing opens) when all eight slots are
// in use.
bool add_device(device_list_host& host, TDlg_setup& dlg);

// Opens the dialog for `slot`. The selection is given up only when `slot` is
// the selected device (its connection may change under its configuration).
void edit_device(device_list_host& host, TDlg_setup& dlg, int slot);

// Gives up the selection and, after the operator confirms message 47, removes
// the device of `slot`: its live chart channels are deleted, the later slots
// and their channels move down by one, the last slot is cleared. True when the
// device was removed.
bool remove_device(device_list_host& host, device_chart_host& charts, int slot);

// Switches acquisition (polling and logging) of `slot` on or off.
void toggle_log_active(device_list_host& host, int slot);
