// ProgramFolder: the tool's data folder, where lang.cf, err.log and db/ live.
//
// Chosen once at start-up: --folder DIR, else $TALLYMATE_HOME, else $XDG_DATA_HOME/tallymate
// (else ~/.local/share/tallymate). On every start the folder, db/ and db/ref are created when
// missing and db/ref gets any reference table it lacks from the installed copies
// (<prefix>/share/tallymate/db/ref beside the executable's <prefix>/bin).
#pragma once

#include <string>
#include <vector>

#include "app/result.h"

namespace tmx {

// The process-wide program folder, with a trailing '/'. Every file name of the tool is relative
// to it ("db/plus", "lang.cf", "err.log").
extern std::string ProgramFolder;

// The folder for an optional --folder value, with a trailing '/'.
std::string ResolveProgramFolder(const std::string& folderOption);

// The installed reference tables: $TALLYMATE_REF_DIR when set, else ../share/tallymate/db/ref
// beside the running executable's folder. "" when neither exists.
std::string InstalledReferenceFolder();

// Creates folder, folder/db and folder/db/ref as needed and copies into db/ref each file of
// referenceSource that db/ref lacks (existing files are left alone). Returns false when the
// folder cannot be made ready; every problem is appended to *problems.
bool PrepareProgramFolder(const std::string& folder, const std::string& referenceSource,
                          std::vector<std::string>* problems);

// File helpers shared by the table-file routines.
// The entry of dir whose name equals name without regard to letter case ("" when none); an
// exact match wins.
std::string FindNoCase(const std::string& dir, const std::string& name);
bool FileExists(const std::string& path);
bool IsDirectory(const std::string& path);
// Copies a file, replacing the target; the target is written beside and renamed into place.
// A failure names the file and the system's reason.
Result CopyFile(const std::string& from, const std::string& to);
// Makes the directory and its parents; ok when it exists afterwards.
Result MakeDirectories(const std::string& path);
// Path with exactly one trailing '/'.
std::string WithSlash(const std::string& path);

}  // namespace tmx
