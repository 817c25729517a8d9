/*
 * Hands the arguments to the platform layer and returns its result unchanged.
 */
#include "core/program_start.h"

#include "platform/process.h"

int RunRedirected(const std::vector<std::string>& argv, const std::string& inputFile,
                  const std::string& outputFile) {
    return platform::RunRedirected(argv, inputFile, outputFile);
}
