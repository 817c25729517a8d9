#pragma once
// Starting programs. A program gets its arguments as a vector and never passes through a shell.

#include <string>
#include <vector>

namespace platform {

// Runs argv[0] (searched on PATH when it holds no '/') with standard input from inputFile and
// standard output and error to outputFile (created or truncated), and waits for it to end.
// Returns 0 when the program ran (its exit status in *exitStatus when given, -1 when it was killed
// by a signal), 1 on failure with one line on stderr.
int RunRedirected(const std::vector<std::string>& argv, const std::string& inputFile,
                  const std::string& outputFile, int* exitStatus = nullptr);

// Starts argv[0] (searched on PATH when it holds no '/') with the caller's standard streams and does
// not wait for it; a thread of its own collects its exit. Returns 0 when it was started, 1 on failure
// with one line on stderr.
int StartProgram(const std::vector<std::string>& argv);

} // namespace platform
