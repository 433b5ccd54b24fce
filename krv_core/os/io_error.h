#pragma once
// The failure of a file operation that the caller must hear of: writing a command
// line, placing the shipped expert, writing a chart file, listing an experts folder.
// Everything else in the core turns its failures into results or absent values.

#include <stdexcept>
#include <string>

#include "krv_core/os/status.h"

namespace krv {

class IoError : public std::runtime_error {
public:
    // what() reads "<action> <path>: <the system's description>".
    IoError(const std::string& action, const std::string& path, const os::Status& status)
        : std::runtime_error(action + " " + path + ": " + status.message), err_(status.err) {}

    os::Err err() const { return err_; }

private:
    os::Err err_;
};

}  // namespace krv
