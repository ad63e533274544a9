// Program entry of quil-logger, the logging service: everything else is in
// the core (app/logger_main.h).

#include "app/logger_main.h"

int main(int argc, char* argv[])
{
    return logger_main(argc, argv);
}
