#pragma once
// The disk budget of the day logs, as the window and the logger both keep
// it: the forecast of every log folder in use (disk_forecast.h) with its
// daily warning, and the upkeep that logging.conf asks for (compression and
// retention, log_upkeep.h), run on a thread of its own once an hour and
// after the settings were read. Days that publishing still needs (the
// logger's cursor has not passed them, within its backlog days) are kept.

#include "files/disk_forecast.h"
#include "files/log_upkeep.h"
#include "files/log_upkeep_settings.h"

#include <QDateTime>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class disk_budget {
public:
    // The journal's or the window's lines since the last tick.
    struct t_lines {
        QStringList info;
        QStringList problems;
    };

    // The work and the problems of the last upkeep pass that ended.
    struct t_last_pass {
        QDateTime ended;   // invalid: none ended yet
        QStringList done;
        QStringList problems;
    };

    disk_budget() = default;
    // Ends a running upkeep pass between two days.
    ~disk_budget();
    disk_budget(const disk_budget&) = delete;
    disk_budget& operator=(const disk_budget&) = delete;

    // logging.conf of the settings folder; a file that cannot be used leaves
    // the defaults (nothing compressed or removed) and says why. The next
    // tick starts an upkeep pass.
    QString read_settings();
    const t_log_upkeep_settings& settings() const { return settings_; }

    // Once a second, on the owner's thread: the forecasts, the daily
    // warnings, the lines of an upkeep pass that ended, and a new pass when
    // one is due: once an hour, after the settings were read, and at once
    // when a device moved to another folder or came or went (the days
    // found in its folder are looked after without waiting for the hour).
    t_lines tick();

    // Each upkeep line as the pass makes it, on the pass's thread (the
    // logger's journal: a kill during a pass loses none). tick() then
    // leaves those lines out.
    void report_upkeep_at_once(std::function<void(bool problem, const QString& line)> out)
    {
        upkeep_out_ = std::move(out);
    }
    const t_last_pass& last_pass() const { return last_pass_; }
    bool upkeep_running() const { return runner_.busy(); }

    std::optional<int> days_left(int slot) const { return forecasts_.days_left(slot); }
    const t_folder_forecast* forecast_of(int slot) const { return forecasts_.forecast_of(slot); }

    // Ends a running pass between two days and waits for it; no pass starts
    // after it.
    void stop()
    {
        next_upkeep_ms_.reset();
        runner_.stop();
    }

    static constexpr int64_t UPKEEP_INTERVAL_MS = 3600'000;

private:
    t_upkeep_job upkeep_job(QDate today) const;

    t_log_upkeep_settings settings_;
    disk_forecasts forecasts_;
    log_upkeep_runner runner_;
    std::optional<int64_t> next_upkeep_ms_ = 0;   // none: stopped
    std::vector<t_upkeep_device> upkept_;         // the devices of the last pass started
    std::function<void(bool problem, const QString& line)> upkeep_out_;
    t_last_pass last_pass_;
};

// What the last pass did, for the operator: when it ended, how many days it
// compressed and removed and how many problems it met, then its lines
// (problems first); that a pass runs now.
QString upkeep_pass_text(const disk_budget::t_last_pass& pass, bool running);

// True while publishing (publishing.conf of `settings_folder`) still needs
// the day `day` of the logs `stem` (as of `today`): publishing is on, the
// day is within the backlog days, and the device's cursor has not passed
// it. Publishing settings that cannot be read keep every day.
bool publishing_needs_day(const QString& settings_folder, const QString& stem, QDate day, QDate today);
