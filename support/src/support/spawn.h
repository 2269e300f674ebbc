// Runs a program from an argument vector, never through a shell, so no
// argument is ever parsed as shell syntax.
#pragma once

#include <string>
#include <vector>

namespace support {

// Starts argv[0] (looked up in PATH) with standard input and output on
// /dev/null (standard error inherited) and waits for it. Returns its exit
// status, or -1 when it could not start or did not exit normally.
int run_and_wait(const std::vector<std::string>& argv);

}  // namespace support
