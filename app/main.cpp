// Program entry point: creates the engine that owns the process-wide services for
// the whole run, and hands the command line to the start-up sequence.
#include "app/Startup.h"
#include "base/Engine.h"

int main(int argc, char** argv)
{
    quorvel::CEngine engine;
    return quorvel::RunEngine(argc, argv);
}
