#pragma once
// Saving without losing the old file: everything is written to a temporary file beside the target,
// which replaces the target only when the whole write succeeded.

#include <cstdio>
#include <functional>
#include <string>

// Writes a file through a temporary one beside it ("<path>.part") that is renamed over the path only
// when write returned non-zero and the stream closed cleanly. 1 written, 0 not (old file kept).
int SaveThroughTemporary(const std::string& path, const std::function<int(std::FILE*)>& write);
