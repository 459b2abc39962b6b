#pragma once

// Runs vorb-cli with the given arguments; returns the exit status (0 done,
// 1 an output could not be written, 2 refused input or usage).
int RunCli(int argc, char *argv[]);
