/*
 * Converts the program's settings to and from the one field list of the settings file, and loads
 * or saves that file. settings_to_text writes the fields through settings_field_writer in a fixed
 * order, and settings_from_text reads them back through settings_field_reader in exactly that
 * order. Adding, removing or moving a field must therefore change both functions, the skip counts
 * in devices_from_settings_text and SETTINGS_FIELD_COUNT together. Both functions work on the
 * globals common_setup and m_stat and on the caller's t_settings_extra. load_settings reads the
 * service-mode file before the settings file and gathers the set-aside files of both into one
 * list.
 */
#include "files/settings_file.h"

#include "files/cfg_text_file.h"
#include "files/safe_name.h"
#include "files/service_mode.h"
#include "files/settings_field_list.h"
#include "files/stored_text.h"
#include "model/common_data.h"
#include "model/register_map.h"

namespace {

// Seven empty fields are written and skipped so that later fields keep their numbers. Changing the
// count shifts every later field of files already written.
constexpr int SPARE_FIELDS = 7;   // fields 9 to 15

// Channel defaults of the file; they differ from a fresh record.
constexpr int32_t DEFAULT_CHAN_DEV_IDX = -1;
constexpr int32_t DEFAULT_CHAN_MEAS_MODE = MEAS_NONE;
constexpr int32_t DEFAULT_CHAN_LINE_THK = 1;

// Grid selections 1 (temperature) and 2 (raw) are kept; 0 and 3 ("No grid")
// and anything else come back as 0.
int32_t stored_grid_sel(int32_t grid_sel)
{
    return grid_sel == 1 || grid_sel == 2 ? grid_sel : 0;
}

// ---- writing ------------------------------------------------------------

void write_dev_conn(settings_field_writer& out, const t_dev_conn& d)
{
    // Eight fields per slot, in the order read_dev_conn reads them. use_usb is not among them: it
    // goes into the shared USB mask field.
    out.boolean(d.active);
    out.boolean(d.log_active);
    out.integer(d.addr);
    out.integer(d.com_num);
    out.integer(d.baud_idx);
    out.integer(d.parity);
    out.text(d.tag);
    out.text(d.log_dir);
}

// Eleven fields per channel, which is the CHANNEL_FIELDS count that devices_from_settings_text
// skips. Only the tag passes safe_name before it is written.
void write_dsp_chan(settings_field_writer& out, const t_dsp_chan& c)
{
    out.boolean(c.active);
    out.boolean(c.displayed);
    out.text(c.sample_file);
    out.text(safe_name(c.tag));
    out.integer(c.dev_idx);
    out.integer(c.meas_mode);
    out.integer(c.filt_pt);        // filt_pt before filt_med, unlike the record
    out.integer(c.filt_med);
    out.integer(c.filt_screw);
    out.integer(c.line_thk);
    out.integer(c.color);
}

// Ten fields per chart: six reals formatted with dec_sep, three integers and the valid flag, in
// the order read_def_scale expects.
void write_def_scale(settings_field_writer& out, const t_def_scale& d, QChar dec_sep)
{
    for (float value : {d.def_h_min, d.def_h_max, d.def_t_min, d.def_t_max, d.def_r_min, d.def_r_max})
        out.real(value, dec_sep);
    out.integer(d.def_grid_sel);
    out.integer(d.def_time_scale_idx);
    out.integer(d.def_view_len);
    out.boolean(d.def_valid);
}

// ---- reading ------------------------------------------------------------

void read_dev_conn(settings_field_reader& in, t_dev_conn& d)
{
    // The defaults here are false, 0 and an empty text. use_usb is left to the caller, which sets
    // it from the mask.
    d.active = in.boolean(false);
    d.log_active = in.boolean(false);
    d.addr = in.integer(0);
    d.com_num = in.integer(0);
    d.baud_idx = in.integer(0);
    d.parity = in.integer(0);
    d.tag = in.text();
    d.log_dir = in.text();
}

void read_dsp_chan(settings_field_reader& in, t_dsp_chan& c)
{
    c.active = in.boolean(false);
    c.displayed = in.boolean(false);
    c.sample_file = in.text();
    c.tag = in.text();
    // When the field is missing or cannot be read, dev_idx, meas_mode and line_thk take the file's
    // channel defaults of -1, MEAS_NONE and 1.
    c.dev_idx = in.integer(DEFAULT_CHAN_DEV_IDX);
    c.meas_mode = in.integer(DEFAULT_CHAN_MEAS_MODE);
    c.filt_pt = in.word(0);
    c.filt_med = in.integer(0);
    c.filt_screw = in.word(0);
    c.line_thk = in.integer(DEFAULT_CHAN_LINE_THK);
    c.color = in.integer(0);
}

// A set with any unreadable number is not valid, whatever its flag says.
t_def_scale read_def_scale(settings_field_reader& in, QChar dec_sep)
{
    // Starts from a default-constructed set, so a value whose field cannot be read keeps its
    // default and readable becomes false.
    t_def_scale d;
    bool readable = true;
    for (float* value : {&d.def_h_min, &d.def_h_max, &d.def_t_min, &d.def_t_max, &d.def_r_min, &d.def_r_max}) {
        if (const std::optional<float> v = in.real(dec_sep))
            *value = *v;
        else
            readable = false;
    }
    for (int32_t* value : {&d.def_grid_sel, &d.def_time_scale_idx, &d.def_view_len}) {
        if (const std::optional<int32_t> v = in.integer())
            *value = *v;
        else
            readable = false;
    }
    // Example: nine readable numbers with the flag true give def_valid true, but one unreadable
    // minimum with the flag true still gives false.
    const bool flag = in.boolean(false);
    d.def_valid = readable && flag;
    return d;
}

// Only four readable numbers make a placement; a maximised window ignores them.
t_window_placement read_placement(settings_field_reader& in)
{
    t_window_placement p;
    // All five fields are read before any check, so the reader always moves past the whole
    // placement.
    const bool maximised = in.boolean(false);
    const std::optional<int32_t> top = in.integer();
    const std::optional<int32_t> left = in.integer();
    const std::optional<int32_t> width = in.integer();
    const std::optional<int32_t> height = in.integer();
    // With any of the four numbers missing, the default-constructed placement is returned and
    // init_active keeps its default.
    if (!top || !left || !width || !height)
        return p;
    p.init_active = true;
    p.init_max = maximised;
    // A maximised window keeps the default position and size; only init_max records the maximised
    // state.
    if (!maximised) {
        p.init_top = *top;
        p.init_left = *left;
        p.init_wi = *width;
        p.init_hi = *height;
    }
    return p;
}

}  // namespace

QString settings_to_text(const t_settings_extra& extra, QChar dec_sep)
{
    const t_common_setup& s = common_setup;
    settings_field_writer out;

    // The per-chart fields are written group by group (every chart's grid selection, then every
    // raw_invert, then every decp_h), not chart by chart, to match fields 1 to 6.
    for (const t_chart_settings& chart : extra.chart)
        out.integer(stored_grid_sel(chart.grid_sel));
    for (const t_chart_settings& chart : extra.chart)
        out.boolean(chart.raw_invert);
    for (const t_chart_settings& chart : extra.chart)
        out.integer(chart.decp_h);
    // The export separators are typed in the export dialog and may be any
    // text, " | " included: escaped like the language name, so they come back
    // exactly, while the fields of earlier files read as they were written.
    out.text(escape_stored_text(s.decp_separator));
    out.text(escape_stored_text(s.field_separator));
    out.empty(SPARE_FIELDS);

    // Packs use_usb of each slot into one integer, with bit i for slot i. Example: slots 0 and 2
    // on USB give 5.
    int32_t usb_mask = 0;
    for (int slot = 0; slot < DEV_COUNT; ++slot)
        if (s.dev_conn[slot].use_usb)
            usb_mask |= 1 << slot;
    out.integer(usb_mask);
    for (const t_dev_conn& d : s.dev_conn)
        write_dev_conn(out, d);
    for (const t_dsp_chan& c : s.dsp_chan_live)
        write_dsp_chan(out, c);
    for (const t_dsp_chan& c : s.dsp_chan_arch)
        write_dsp_chan(out, c);
    // One serial number per device slot, taken from that slot's status registers starting at
    // STAT_SERNUM.
    for (const t_dev_stat& dev : m_stat.dev_stat)
        out.text(serial_number_field(dev.read_stat + STAT_SERNUM));

    out.text(escape_stored_text(s.lng_config.curr_lng));   // a pack's name may hold any character
    out.integer(s.last_page);
    for (const t_chart_settings& chart : extra.chart)
        out.integer(chart.temp_unit_idx);
    for (const t_chart_settings& chart : extra.chart)
        write_def_scale(out, chart.def_scale, dec_sep);

    // The window is written from extra.window but read back into extra.placement by
    // read_placement.
    out.boolean(extra.window.maximised);
    out.integer(extra.window.top);
    out.integer(extra.window.left);
    out.integer(extra.window.width);
    out.integer(extra.window.height);

    // In debug builds, checks that the writes add up to the 293 fields the reader expects. A
    // mismatch means the write order no longer fits the layout.
    Q_ASSERT(out.count() == SETTINGS_FIELD_COUNT);
    return out.list();
}

void settings_from_text(const QString& text, t_settings_extra& extra, QChar dec_sep)
{
    t_common_setup& s = common_setup;
    settings_field_reader in(text);

    // Read in the same order settings_to_text writes. These defaults (grid 0, raw_invert true, one
    // decimal place) are what an empty or damaged file gives.
    for (t_chart_settings& chart : extra.chart)
        chart.grid_sel = stored_grid_sel(in.integer(0));
    for (t_chart_settings& chart : extra.chart)
        chart.raw_invert = in.boolean(true);
    for (t_chart_settings& chart : extra.chart)
        chart.decp_h = in.integer(1);
    // unescape_stored_text reverses the escaping done when writing, so separators such as " | "
    // come back exactly.
    s.decp_separator = unescape_stored_text(in.text());
    s.field_separator = unescape_stored_text(in.text());
    in.skip(SPARE_FIELDS);

    // The mask is taken as unsigned so that the right shift is well defined. Bit i sets use_usb of
    // slot i, so 5 turns on slots 0 and 2.
    const uint32_t usb_mask = static_cast<uint32_t>(in.integer(0));
    for (int slot = 0; slot < DEV_COUNT; ++slot)
        s.dev_conn[slot].use_usb = (usb_mask >> slot) & 1u;
    for (t_dev_conn& d : s.dev_conn)
        read_dev_conn(in, d);
    for (t_dsp_chan& c : s.dsp_chan_live)
        read_dsp_chan(in, c);
    for (t_dsp_chan& c : s.dsp_chan_arch)
        read_dsp_chan(in, c);
    // Serial numbers go into m_stat's registers, not into common_setup.
    for (t_dev_stat& dev : m_stat.dev_stat)
        set_serial_number(dev.read_stat + STAT_SERNUM, in.text());

    s.lng_config.curr_lng = unescape_stored_text(in.text());
    s.last_page = in.integer(0);
    for (t_chart_settings& chart : extra.chart)
        chart.temp_unit_idx = in.integer(0);
    for (t_chart_settings& chart : extra.chart)
        chart.def_scale = read_def_scale(in, dec_sep);

    // Fields 289 to 293. The result replaces any earlier placement, even with a default one when a
    // number is missing.
    extra.placement = read_placement(in);
}

std::vector<t_stored_device> devices_from_settings_text(const QString& text)
{
    // Field numbers as in the header: the device slots start at field 17,
    // after the chart fields, the separators, the spare fields and the USB
    // mask; the serial numbers follow both charts' channels.
    constexpr int CHANNEL_FIELDS = 11;
    settings_field_reader in(text);
    // With the layout's two charts this skips 3 * 2 + 2 + 7 = 15 fields, so the mask read next is
    // field 16.
    in.skip(3 * CHART_COUNT + 2 + SPARE_FIELDS);
    const uint32_t usb_mask = static_cast<uint32_t>(in.integer(0));
    std::vector<t_stored_device> devices(DEV_COUNT);
    for (int slot = 0; slot < DEV_COUNT; ++slot) {
        devices[size_t(slot)].conn.use_usb = (usb_mask >> slot) & 1u;
        read_dev_conn(in, devices[size_t(slot)].conn);
    }
    // Skips 2 * 8 * 11 = 176 channel fields (81 to 256), which leaves the reader at the serial
    // numbers.
    in.skip(2 * DSP_CHAN_COUNT * CHANNEL_FIELDS);
    for (t_stored_device& device : devices) {
        // Through the registers, as the device slot itself keeps it.
        std::remove_reference_t<decltype(m_stat.dev_stat[0].read_stat)> regs{};
        set_serial_number(regs + STAT_SERNUM, in.text());
        device.serial = serial_number_text(regs + STAT_SERNUM);
    }
    return devices;
}

std::vector<t_set_aside_file> load_settings(t_settings_extra& extra, QChar dec_sep, damaged_cfg_file handling)
{
    std::vector<t_set_aside_file> set_aside;
    // The service-mode file is read first, and both loads append their set-aside files to the same
    // list.
    load_service_mode(set_aside, handling);
    // The loaded text is applied field by field, so any field it lacks takes its default.
    settings_from_text(load_cfg_text_keeping_damaged(SETTINGS_FILE_NAME, set_aside, handling), extra, dec_sep);
    return set_aside;
}

bool save_settings(const t_settings_extra& extra, QChar dec_sep)
{
    // Returns save_cfg_text's result. The text is built from the globals as they are at the moment
    // of the call.
    return save_cfg_text(SETTINGS_FILE_NAME, settings_to_text(extra, dec_sep));
}
