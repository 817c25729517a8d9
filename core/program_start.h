#pragma once
// Starting another program from a command: an argument vector, never a shell string.

#include <string>
#include <vector>

// Runs argv[0] with its standard streams redirected to files (platform::RunRedirected):
// 0 when the program ran, 1 on failure.
int RunRedirected(const std::vector<std::string>& argv, const std::string& inputFile,
                  const std::string& outputFile);
