// vorb-cli: one measurement without windows, for scripting and batch work.
// It reads the counts as the grid's input check would take them, evaluates
// them with the desktop program's own core and prints the panels' texts (or
// JSON), so a script sees exactly what the screen would show.

#include "cli/clisession.h"

int main(int argc, char *argv[])
{
    return RunCli(argc, argv);
}
