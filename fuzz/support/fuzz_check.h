#pragma once
// Property checks of the fuzz targets. A broken property ends the process like a crash,
// so that libFuzzer keeps the input as an artifact and a replay of the corpus fails on
// it; the report says which property and shows the texts involved.

#include <string>
#include <string_view>

namespace krv::fuzz {

// Prints the property with its place and details to the error stream, then aborts.
[[noreturn]] void property_broken(const char* property, const char* file, int line,
                                  const std::string& details);

// Bytes as printable text: printable ASCII as it is, everything else as \xNN, cut after
// a few hundred bytes, so that a report stays readable whatever the input held.
std::string shown(std::string_view bytes);

}  // namespace krv::fuzz

// Checks a property; the details are built only when it is broken.
#define KRV_FUZZ_CHECK_MSG(condition, details)                                                  \
    do {                                                                                        \
        if (!(condition))                                                                       \
            ::krv::fuzz::property_broken(#condition, __FILE__, __LINE__, std::string(details)); \
    } while (0)

#define KRV_FUZZ_CHECK(condition) KRV_FUZZ_CHECK_MSG(condition, std::string())
