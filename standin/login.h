#pragma once
// The account the terminal logs in with at start: the Login and Server lines of its
// Config\common.ini, wherever they stand and in any letter case. Without a usable
// login the terminal waits at its login window.

#include <cstdint>
#include <optional>
#include <string>

namespace krv::standin {

struct Login {
    std::int64_t login = 0;
    std::string server;
};

// Absent when common.ini is missing or unreadable, or its Login is not a positive number.
std::optional<Login> read_login(const std::string& data_dir);

}  // namespace krv::standin
