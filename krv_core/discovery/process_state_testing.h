#pragma once
// Test seam of the process state: the whole-path match of a folder in a command line.

#include <string_view>

namespace krv {

// True when the lower-cased command line names the lower-cased folder as a whole path:
// followed by a separator, a quotation mark, a blank or the end.
bool names_dir(std::string_view cmdline, std::string_view dir);

}  // namespace krv
