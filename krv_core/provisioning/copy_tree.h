#pragma once
// The two copies of a terminal's data folder into a new terminal folder: the clean copy
// of creation, which leaves out everything tied to the source terminal's accounts,
// charts, logs and programs, and the full copy of conversion, which keeps the
// terminal's own experts, profiles and history.
//
// Both copy folder by folder in listing order, files with their times and attributes,
// and pass over a file that cannot be copied (held open by the running terminal,
// unreadable). Links to folders are neither followed nor copied. A folder that cannot
// be listed or created, or a drive that runs full, throws IoError with the system's
// reason; a stop asked for by the progress between files throws StopRequested. Either
// leaves what was copied so far in place. The progress counts each file copied with
// its bytes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "krv_core/provisioning/progress.h"

namespace krv {

// Entry names the clean copy never takes, files and folders alike, at any depth,
// compared with the entry's lower-case name.
inline constexpr std::array<std::string_view, 23> EXCLUDE_NAMES = {
    "logs",
    "temp",
    "bases",
    "tester",
    "profiles",
    "liveupdate",
    "certificates",
    "__compile_tmp",
    "llm-agent",
    "agents.dat",
    "common.ini",
    "origin.txt",
    "dnsperf.dat",
    "experts.dat",
    "servers.dat",
    "accounts.dat",
    "terminal.ini",
    "community.ini",
    "uninstall.exe",
    "terminal64.exe",
    "metaeditor64.exe",
    "metatester64.exe",
    "observe_login.ini",
};

// Folders the clean copy never takes, by their lower-case path below the top source
// folder with "/" between the parts.
inline constexpr std::array<std::string_view, 8> EXCLUDE_SUBDIRS = {
    "mql5/logs",
    "mql5/files",
    "mql5/tester",
    "mql5/experts",
    "mql5/include",
    "mql5/scripts",
    "mql5/indicators/examples",
    "mql5/indicators/free indicators",
};

// Further clean-copy rules: names ending in this (lower case) are skipped, folders
// beginning with the archive prefix are skipped, and inside a folder named "config" (any
// letter case) the ".ini" files beginning with one of the prefixes are skipped.
inline constexpr std::string_view EXCLUDE_SUFFIX = ".log";
inline constexpr std::string_view ARCHIVE_PREFIX = "_归档_";
inline constexpr std::string_view CONFIG_FOLDER = "config";
inline constexpr std::array<std::string_view, 4> CONFIG_INI_PREFIXES = {"bt", "learn_", "rerun_", "_test"};

// Entry names the full copy never takes, at any depth, by lower-case name.
inline constexpr std::array<std::string_view, 6> FULL_COPY_EXCLUDE = {
    "origin.txt", "accounts.dat", "servers.dat", "community.ini", "observe_login.ini", "experts.dat",
};

// The clean copy of src into dst (created when missing). `rel` is the lower-case path of
// src below the top folder with a trailing "/", empty at the top.
void copytree_clean(const std::string& src, const std::string& dst, const std::string& rel,
                    Progress& progress);

// The bytes the clean copy of src would take: the sizes of the files it would copy. An
// estimate for the user: a folder that cannot be listed ends the count there.
std::uint64_t clean_copy_size(const std::string& src);

// The full copy of src into dst (created when missing), files of the same name replaced
// and other files in dst left. A terminal64.exe at the top of src is not taken: the
// caller copies the program file from the program folder last, so that a target that
// holds terminal64.exe always holds a complete copy.
void copytree_full(const std::string& src, const std::string& dst, Progress& progress);

}  // namespace krv
