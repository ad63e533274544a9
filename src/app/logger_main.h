#pragma once
// The whole of quil-logger behind its program entry: the command line, the
// signals (TERM and INT stop in order with exit code 0, HUP reads the
// settings again) and the event loop. Returns the exit code: 0 after an
// orderly stop, --help or --version; 1 when the logger cannot run; 2 for a
// usage error.

int logger_main(int argc, char* argv[]);
