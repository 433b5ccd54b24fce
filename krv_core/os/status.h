#pragma once
// The outcome of an operating-system call that changes something.
// Writers say what went wrong so that a caller can tell a refused write (which some
// files must swallow) from others; readings that can fail carry it in an Outcome.
// A Status that nobody looks at is a failure nobody hears of, hence [[nodiscard]].

#include <string>

namespace krv::os {

enum class Err {
    none,
    not_found,          // the file, folder or process does not exist
    access_denied,      // refused for lack of permission, or a read-only target
    sharing_violation,  // another process holds the file
    already_exists,
    not_empty,
    no_space,
    aborted,            // the operation was called off part-way (the shell's fAnyOperationsAborted)
    other,
};

struct [[nodiscard]] Status {
    Err err = Err::none;
    std::string message;  // the system's own description, empty on success

    [[nodiscard]] bool ok() const { return err == Err::none; }
    explicit operator bool() const { return ok(); }

    static Status success() { return {}; }
    static Status failure(Err e, std::string msg) { return {e, std::move(msg)}; }
};

}  // namespace krv::os
