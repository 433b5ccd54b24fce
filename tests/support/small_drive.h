#pragma once
// A drive on a small file system of its own that a test can fill: a tmpfs of the given
// size mounted on the drive's folder of the test machine. Mounting needs root on a Linux
// host; Windows gives a test no way to make a small drive, so the Windows leg leaves
// these tests to the native one. Where the drive cannot be had, skip_reason() says why
// and the test skips with it.

#include <string>

#include <gtest/gtest.h>

#include "tests/support/test_machine.h"

#ifndef _WIN32
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace krv::test {

class SmallDrive {
public:
    // size: the tmpfs size option, "64k" say.
    SmallDrive(TestMachine& machine, char letter, const std::string& size) {
#ifdef _WIN32
        static_cast<void>(machine);
        static_cast<void>(letter);
        static_cast<void>(size);
        skip_reason_ = "a small drive to fill cannot be made from a test on Windows; the native leg runs this as root";
#else
        if (::geteuid() != 0) {
            skip_reason_ = "mounting a small file system as a drive needs root";
            return;
        }
        machine.add_drive(letter);
        const std::string drive = machine.native_path(std::string(1, letter) + ":\\");
        if (::mount("tmpfs", drive.c_str(), "tmpfs", 0, ("size=" + size).c_str()) != 0) {
            skip_reason_ = std::string("cannot mount a small file system as a drive: ") + std::strerror(errno);
            return;
        }
        mounted_ = drive;
#endif
    }

    // The machine's folder can go only once the drive is off it: end this first.
    ~SmallDrive() {
#ifndef _WIN32
        if (!mounted_.empty()) {
            EXPECT_EQ(::umount2(mounted_.c_str(), MNT_DETACH), 0) << std::strerror(errno);
        }
#endif
    }

    SmallDrive(const SmallDrive&) = delete;
    SmallDrive& operator=(const SmallDrive&) = delete;

    // Empty when the drive is there.
    const std::string& skip_reason() const { return skip_reason_; }

private:
    std::string mounted_;
    std::string skip_reason_;
};

}  // namespace krv::test
