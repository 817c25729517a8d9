#pragma once
// File and folder questions of the commands, and the path and file-name helpers that readers,
// writers and batch commands share. Both '/' and '\' count as path separators.

#include <cstdint>
#include <string>
#include <vector>

#include "core/text.h"     // EndsWithNoCase
#include "core/url_file.h" // IsUrl
#include "platform/dialogs.h"

// ---- Dialogs (through platform::CurrentFileDialogs) ----
// Chosen path, or empty when cancelled. The file must exist.
std::string AskOpenFileName(const std::string& title, const std::string& filter,
                            platform::ParentWindow parent = nullptr, const std::string& initialFolder = "");
// Chosen path, or empty; the dialog asks before overwriting.
std::string AskSaveFileName(const std::string& title, const std::string& filter,
                            platform::ParentWindow parent = nullptr, const std::string& initialFolder = "");
// Stores at most capacity chosen paths in names (replacing its contents); returns the count.
// The title is not shown.
int AskOpenFileNames(const std::string& title, const std::string& filter, platform::ParentWindow parent,
                     std::vector<std::string>& names, int capacity, const std::string& initialFolder = "");
// folder: in the initial folder (or empty), out the chosen one. Returns the space free for the
// caller there in units of 1,000,000 bytes; 0 when cancelled (the folder keeps its value).
std::int64_t BrowseForFolder(const std::string& title, std::string& folder);
// The chosen folder with a trailing separator; empty when cancelled. With check > 0 the folder
// becomes the current folder and, when it holds .sg2 files, the user is asked whether to go on
// (No gives empty).
std::string ChooseOutputFolder(const std::string& title, const char* initialFolder, int check);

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

// Runs argv[0] with its standard streams redirected to files (platform::RunRedirected):
// 0 when the program ran, 1 on failure.
int RunRedirected(const std::vector<std::string>& argv, const std::string& inputFile,
                  const std::string& outputFile);
