// Paths as Logo programs write them: the "$", "%" and "§" folder prefixes, the nine kinds of
// file with their default extensions and search lists, shortening paths, and the mapping of
// such a path ("\" separators, any case) to a file on this system.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "primitives/path_kind.h"

namespace qm {

class tlogoobject;


// Builds the search lists and records the start folder (a folder of this system, "/"
// separated). Until then every path operation is an internal error.
void initPaths(const std::string& hostStartFolder);
bool pathsInitialised();

// The folders in Logo form: "\" separated, ending with "\" when not empty.
const std::string& startFolderPath();
const std::string& projectFolderPath();
void setProjectFolderPath(const std::string& logoFolder);
// $XDG_DATA_HOME/quelmar, or ~/.local/share/quelmar, in Logo form without the trailing "\".
std::string appDataFolderPath();

// A folder or file of this system in Logo form ("/" becomes "\").
std::string logoPathOf(const std::string& hostPath);
// The file of this system that a Logo path names: "\" becomes "/"; a name that is not found
// as written is looked up ignoring case, one folder at a time, under the start folder.
std::string hostPathOf(const std::string& logoPath);

// The clipboard word: "clipboard" in any case, or the current language's word for it.
bool isClipboardName(const std::string& name);

// Turns a name into a full path in Logo form; see paths.cpp for the rules.
std::string resolvePath(int kind, const std::string& name, bool keepName);
// Shortens a path: relative to `folder`, else "%" for the start folder, else "$" for the
// project folder, else unchanged.
std::string reducePath(const std::string& path, std::string folder);
// The kind a word names (its spellings in the dictionary's "pathnames"), or 0.
int pathKindOf(const std::string& word);
std::vector<std::string> searchList(int kind);
// Nothing: the kind's default list again. Entries: stored normalised ("" becomes "%",
// anything but "%" and "$" gets a trailing "\").
void setSearchList(int kind, const std::optional<std::vector<std::string>>& entries);
// The default extension of a kind (".IMP", ".LGF", ...; empty for the general kind).
std::string defaultExtension(int kind);

// The file part of a name: everything after its last "\", "/" or ":".
std::string filePartOf(const std::string& name);

} // namespace qm
