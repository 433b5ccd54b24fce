#pragma once
// The console's own settings files beside the program (the risk guard's limits, the
// watchdog's guarded terminals) are read whole or not at all. A file that could not be
// read is never written over: before the next save it is kept aside under a name of its
// own, so that a trader's hand-edited or damaged file can still be looked at.

#include <string>
#include <string_view>

#include "krv_core/os/status.h"

namespace krv {

inline constexpr std::string_view KEPT_ASIDE_SUFFIX = ".bad";

// "<path>.bad", the name a file kept aside takes first (named in the console's texts).
std::string kept_aside_name(const std::string& path);

// Renames the file at path to <path>.bad, or to the first free one of <path>.bad.2,
// <path>.bad.3, ... when that name is taken, so that a file kept aside earlier stays as
// it is. Nothing to keep when the file is gone. The status says why it could not be kept;
// the caller then must not write over the file.
[[nodiscard]] os::Status keep_aside(const std::string& path);

// Writes text over the settings file at path through a temporary file. When the file
// there could not be read (unreadable), it is kept aside first, and nothing is written
// when that fails.
[[nodiscard]] os::Status save_settings_file(const std::string& path, std::string_view text, bool unreadable);

}  // namespace krv
