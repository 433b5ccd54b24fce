#pragma once
// What a reading of the operating system gives: the value, or the Status that says why
// there is none (a folder that cannot be listed, a file that cannot be read). It reads
// like std::optional, so a caller that only needs to know whether the reading worked
// writes `if (auto entries = os::list_dir(dir))`, and one that must tell the user why
// asks status() and hears the system's own reason.

#include <optional>
#include <type_traits>
#include <utility>

#include "krv_core/os/status.h"

namespace krv::os {

template <typename T>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : value_(std::move(value)) {}
    // A failure: the Status must be one (not success), as every reason comes from the
    // system call that failed.
    Outcome(Status failure) : status_(std::move(failure)) {}

    [[nodiscard]] bool has_value() const noexcept { return value_.has_value(); }
    explicit operator bool() const noexcept { return has_value(); }

    // Success when there is a value; else what went wrong.
    [[nodiscard]] const Status& status() const noexcept { return status_; }

    // The value; like std::optional, these require has_value().
    T& operator*() & { return *value_; }
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    T* operator->() { return &*value_; }
    const T* operator->() const { return &*value_; }

    // The value; throws std::bad_optional_access when there is none.
    T& value() & { return value_.value(); }
    const T& value() const& { return value_.value(); }
    T&& value() && { return std::move(value_).value(); }

    template <typename U>
    [[nodiscard]] T value_or(U&& fallback) const& {
        return value_.value_or(std::forward<U>(fallback));
    }
    template <typename U>
    [[nodiscard]] T value_or(U&& fallback) && {
        return std::move(value_).value_or(std::forward<U>(fallback));
    }

    // For callers that keep only whether there was a value.
    operator std::optional<T>() const& { return value_; }
    operator std::optional<T>() && { return std::move(value_); }

    friend bool operator==(const Outcome& a, const T& b) { return a.value_ == b; }
    friend bool operator==(const Outcome& a, std::nullopt_t) { return !a.has_value(); }

private:
    std::optional<T> value_;
    Status status_;
};

}  // namespace krv::os
