// Program entry point: hands the command line to the start-up sequence. The
// program always ends with exit code 0; failures are reported in a message box
// and the log.
#include "app/Startup.h"

int main(int argc, char** argv)
{
    return quorvel::RunEngine(argc, argv);
}
