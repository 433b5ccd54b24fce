#pragma once
// The failure of a file operation that the caller must hear of: writing a command
// line, placing the shipped expert, writing a chart file, listing an experts folder.
// Everything else in the core turns its failures into results or absent values.

#include <stdexcept>
#include <string>
#include <string_view>

#include "krv_core/os/status.h"

namespace krv {

// What could not be done, in the words the trader reads (the interface is Chinese;
// the system's own description follows them in the user's language).
enum class IoAction { create, write, append, copy, list, read };

constexpr std::string_view action_text(IoAction action) {
    switch (action) {
        case IoAction::create:
            return "无法创建";
        case IoAction::write:
            return "无法写入";
        case IoAction::append:
            return "无法追加写入";
        case IoAction::copy:
            return "无法复制";
        case IoAction::list:
            return "无法列出";
        case IoAction::read:
            break;
    }
    return "无法读取";
}

class IoError : public std::runtime_error {
public:
    // what() reads "<action> <path>: <the system's description>".
    IoError(IoAction action, const std::string& path, const os::Status& status)
        : std::runtime_error(std::string(action_text(action)) + " " + path + ": " + status.message),
          err_(status.err) {}

    // what() reads "<action> <from> 到 <to>: <the system's description>".
    IoError(IoAction action, const std::string& from, const std::string& to, const os::Status& status)
        : IoError(action, from + " 到 " + to, status) {}

    os::Err err() const { return err_; }

private:
    os::Err err_;
};

}  // namespace krv
