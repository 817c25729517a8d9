#pragma once
// The path and file-name helpers that readers, writers and batch commands share, and the search of a
// folder for names matching a pattern. Both '/' and '\' count as path separators.

#include "core/text.h"

#include <string>

// ---- Folder search (names beginning with '.' and folders are passed over; '*' and '?'
// wildcards, case ignored; the first name in sorted order) ----
std::string FindFirstFileOf(const std::string& folder, const std::string& pattern); // folder + name
std::string FindFirstFileName(const std::string& pattern);                          // the name alone
// Number of files of the folder matching the pattern.
int CountFilesMatching(const std::string& folder, const std::string& pattern);
bool WildcardMatchNoCase(const std::string& name, const std::string& pattern);

// ---- Path pieces ----
int FindLastPathSeparator(const std::string& path);   // -1 when there is none
std::string GetFolderOfPath(const std::string& path); // with its trailing separator
std::string GetParentFolder(const std::string& path);
std::string GetFileNameOfPath(const std::string& path, bool stripExtension = false);
// Text after the last '.' of the file name; empty when there is none or it begins the name.
std::string GetFileExtension(const std::string& path);
// The path with its extension replaced, or the extension appended when it has none.
std::string ReplaceExtension(const std::string& path, const std::string& extension);
bool IsImageFileName(const std::string& name);
bool FileExists(const std::string& path);
bool FileExists(const char* path);
// Moves a file to a new name in the same file system, never replacing a file that has the name (a
// plain rename would). False when it was not moved.
bool MoveFileKeepingTarget(const std::string& from, const std::string& to);
