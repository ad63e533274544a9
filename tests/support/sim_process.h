#pragma once
// Runs quil-sim for a test: starts it with --link in a temporary folder (or
// at a given path), waits until it reports "ready", and stops it with SIGTERM
// when the object goes away.

#include <QTemporaryDir>
#include <string>
#include <sys/types.h>
#include <vector>

class sim_process {
public:
    // Starts quil-sim with --link <temporary folder>/ttySIM and args.
    explicit sim_process(const std::vector<std::string>& args = {});
    // Starts quil-sim with --link link_path and args.
    sim_process(const std::string& link_path, const std::vector<std::string>& args);
    ~sim_process();

    sim_process(const sim_process&) = delete;
    sim_process& operator=(const sim_process&) = delete;

    // True once the simulator reported "ready" (within 10 s of the start).
    bool ready() const { return ready_; }
    // The symlink to the simulator's pty; open this as the serial port.
    const std::string& link() const { return link_; }
    pid_t pid() const { return pid_; }
    // What went wrong when ready() is false.
    const std::string& error() const { return error_; }

    // SIGTERM, then waits up to 5 s (SIGKILL after that). Returns the exit
    // status (0 for a clean stop), -1 when it had to be killed or never ran.
    int stop();

    // Path of the quil-sim executable the tests were built with ("" if none).
    static std::string executable();

private:
    void start(const std::vector<std::string>& args);

    QTemporaryDir dir_;
    std::string link_;
    pid_t pid_ = -1;
    bool ready_ = false;
    std::string error_;
};
