#pragma once
// The stand-in trading terminal as a whole: finds its data folder, holds its log, logs
// in, shows its window, serves its client interface, runs the experts of its charts and
// keeps its account ticking until it is ended: at once by ending the process, or in
// order through the quit file (standin_files.h) or by closing its window.

namespace krv::standin {

struct TerminalOptions {
    bool portable = false;  // "/portable": the program's folder is the data folder
};

// Exit status: 0 after an orderly end, also when another instance already runs on the
// same data folder (it hands over to that one, as the terminal does); 1 when the data
// folder or the log cannot be set up; 2 when the account file is refused.
int run_terminal(const TerminalOptions& options);

}  // namespace krv::standin
