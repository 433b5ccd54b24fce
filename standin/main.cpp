// The stand-in trading terminal, installed on test and demo machines as terminal64.exe.

#include "krv_core/base/terminal_files.h"
#include "krv_core/text/case.h"
#include "standin/terminal.h"

int main(int argc, char** argv) {
    krv::standin::TerminalOptions options;
    for (int i = 1; i < argc; ++i) {
        if (krv::text::iequals(argv[i], krv::PORTABLE_SWITCH))
            options.portable = true;
    }
    return krv::standin::run_terminal(options);
}
