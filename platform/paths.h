#pragma once
// Paths and folders. Paths in documents and settings may come from Windows,
// so the splitting helpers treat both '\' and '/' as separators; the file
// system queries take the path as it is.
#include <string>
#include <string_view>

namespace keq {

// The user's documents folder: XDG_DOCUMENTS_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config) with $HOME expanded,
// else $HOME/Documents when it is a folder, else $HOME. Never ends in a
// separator (unless it is the root).
std::string DocumentsFolder();

// The part after the last separator; the whole path when there is none.
std::string PathFileName(std::string_view path);
// The part before the last separator, without it; "" when there is none.
// A path directly under the root keeps the root: "/a" -> "/".
std::string PathFolder(std::string_view path);
// folder + '/' + name, without doubling separators at the seam; either part
// may be empty.
std::string JoinPath(std::string_view folder, std::string_view name);
// Every '\' becomes '/'.
std::string ToNativePath(std::string_view path);

bool IsDirectory(const std::string& path);
// True for an existing regular file (after following links).
bool FileExists(const std::string& path);
// Creates the folder and any missing parents; true when it exists as a
// folder afterwards. `error` (optional) gets the reason of a failure.
bool MakeDirectories(const std::string& path, std::string* error = nullptr);

} // namespace keq
