#pragma once
// Ending what a test left running on its machine. A test that fails half-way can leave
// a stand-in terminal behind; that process inherited the test program's output and would
// hold the runner's pipe open until the runner gives up, long after the test has ended.

#include <cstdint>
#include <string>
#include <vector>

namespace krv::test {

// The program of a command line as Windows splits it: up to the closing quote when it
// starts with one, else up to the first blank or tab.
std::string program_of(const std::string& command_line);

// Whether the path lies inside one of the folders (Windows paths, any letter case, a
// drive root such as "D:\" taking in the whole drive).
bool lies_under(const std::string& path, const std::vector<std::string>& folders);

// Whether the process is listed with its command line: a process caught while it starts
// is listed before its command line can be read.
bool process_listed(std::uint32_t pid);

// Ends, through the core's process layer, every process whose program file lies in one of
// the folders (its image, whatever its command line says), and waits until they are gone. Fails the running test when the processes
// cannot be listed or one of them does not end.
void end_processes_under(const std::vector<std::string>& folders);

}  // namespace krv::test
