// A program for the process tests: it reports how it was started and then sleeps until
// it is ended (on the host also when the test program that started it is gone).
//
//   krv_test_sleeper [--exit] [--report FILE] [ARG...]
//
// With --report it writes FILE: "show=<flag>" and then one line per ARG, "1 " or "0 "
// (whether ARG names a file it can open) followed by ARG as received. With --exit it
// ends at once instead of sleeping.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "krv_core/os/process.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

bool write_report(const std::string& file, int first_arg, int argc, char** argv) {
    // Written beside and renamed into place, so that the test never reads half of it.
    const std::string part = file + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out << "show=" << krv::os::startup_show_window() << "\n";
        for (int i = first_arg; i < argc; ++i) {
            const bool openable = std::ifstream(argv[i], std::ios::binary).good();
            out << (openable ? "1 " : "0 ") << argv[i] << "\n";
        }
        if (!out.flush())
            return false;
    }
    return std::rename(part.c_str(), file.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    int next = 1;
    const bool exit_now = next < argc && std::string(argv[next]) == "--exit";
    if (exit_now)
        ++next;
    if (next + 1 < argc && std::string(argv[next]) == "--report") {
        if (!write_report(argv[next + 1], next + 2, argc, argv))
            return 2;
    }
    if (exit_now)
        return 0;
#ifdef _WIN32
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
#else
    // Started in a process group of its own, it would outlive a test run that crashed;
    // it ends when the test program that started it is gone.
    const pid_t parent = ::getppid();
    while (::getppid() == parent)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return 0;
#endif
}
