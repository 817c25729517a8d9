#pragma once
// File and folder questions of the commands. The path pieces and the folder search are in
// core/paths.h.

#include <cstdint>
#include <string>
#include <vector>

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
