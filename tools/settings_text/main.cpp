// quil-settings-text [--live-channels] FILE LOG_DIR COM_NUM DESCRIPTION:ADDRESS...
//
// Writes a settings file of quil-config in which the given transmitters, all
// on port COM_NUM, are polled and logged into LOG_DIR; everything else keeps
// the value the program starts with. With --live-channels the live chart also
// gets one channel per transmitter (its scaled value, named after it, each in
// a colour of its own), so the online view draws traces at once. The text comes from the program's own
// settings writer, so the file is the one the program would save. The demo
// and the tests that start the whole program use it.

#include "files/settings_extra.h"
#include "files/settings_file.h"
#include "files/stored_text.h"
#include "files/text_file.h"
#include "model/common_data.h"
#include "model/regional_separators.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

#include <cstdio>

namespace {

int usage_error(const char* why)
{
    std::fprintf(stderr, "quil-settings-text: %s\n"
                         "usage: quil-settings-text [--live-channels] FILE LOG_DIR COM_NUM DESCRIPTION:ADDRESS...\n",
                 why);
    return 2;
}

// A number in first..last, or 0.
int number_in(const QString& text, int first, int last)
{
    bool ok = false;
    const int n = text.toInt(&ok, 10);
    return ok && n >= first && n <= last ? n : 0;
}

// Trace colours of the live channels, one per device slot (0xRRGGBB).
constexpr int32_t TRACE_COLORS[DEV_COUNT] = {0xFF0000, 0x0000FF, 0x00A000, 0xFF8000,
                                             0x800080, 0x008080, 0x808000, 0x000000};

}  // namespace

int main(int argc, char* argv[])
{
    const bool live_channels = argc > 1 && QString::fromLocal8Bit(argv[1]) == u"--live-channels";
    if (live_channels) {
        --argc;
        ++argv;
    }
    if (argc < 5)
        return usage_error("too few arguments");
    if (argc - 4 > DEV_COUNT)
        return usage_error("at most eight devices");
    const QString file = QString::fromLocal8Bit(argv[1]);
    const QString log_dir = QString::fromLocal8Bit(argv[2]);
    const int com_num = number_in(QString::fromLocal8Bit(argv[3]), 1, COM_TAB_LEN);
    if (com_num == 0)
        return usage_error("COM_NUM must be 1..50");
    if (log_dir.isEmpty() || !is_storable_text(log_dir))
        return usage_error("LOG_DIR must be a non-empty text of Latin-1 characters without '|'");

    for (int slot = 0; slot < argc - 4; ++slot) {
        const QString device = QString::fromLocal8Bit(argv[4 + slot]);
        const qsizetype colon = device.lastIndexOf(u':');
        const QString tag = device.left(colon);
        const int address = colon < 0 ? 0 : number_in(device.mid(colon + 1), 1, ADDRESS_COUNT);
        if (address == 0)
            return usage_error("each device is DESCRIPTION:ADDRESS with ADDRESS 1..200");
        if (tag.isEmpty() || !is_storable_text(tag))
            return usage_error("DESCRIPTION must be a non-empty text of Latin-1 characters without '|'");
        t_dev_conn& c = common_setup.dev_conn[slot];
        c.active = true;
        c.log_active = true;
        c.addr = address - 1;
        c.com_num = com_num;
        c.baud_idx = 4;   // 115200
        c.tag = tag;
        c.log_dir = log_dir;
        if (live_channels) {
            t_dsp_chan& chan = common_setup.dsp_chan_live[slot];
            chan = t_dsp_chan{};
            chan.active = true;
            chan.displayed = true;
            chan.tag = tag;
            chan.dev_idx = slot;
            chan.meas_mode = MEAS_SCALED;
            chan.color = TRACE_COLORS[slot];
        }
    }

    // Numbers are written the way the program on this machine reads them.
    read_regional_separators();
    const t_settings_extra extra;
    if (!QDir().mkpath(QFileInfo(file).absolutePath()) || !save_text_file(file, settings_to_text(extra, dec_sep))) {
        std::fprintf(stderr, "quil-settings-text: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
