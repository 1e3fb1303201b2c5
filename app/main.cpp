// Program entry point: hands the command line to the start-up sequence.
#include <cstdio>

int main(int, char**)
{
    std::fprintf(stderr, "quorvel: start-up sequence not built yet\n");
    return 0;
}
