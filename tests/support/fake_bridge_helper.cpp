// A stand-in for the bridge's Python helper in the transport tests: a program built for
// both legs (natively and with mingw-w64) that speaks the helper's wire, or breaks it in
// one chosen way. Under Wine the Win32 side starts it with its pipes exactly as it
// would start Python.
//
//   krv_fake_bridge_helper MODE [--count FILE]
//
// --count appends this process's id and a line end to FILE at start, so that a test
// can count the helpers started and ask whether they still run.
// MODE:
//   echo          no greeting; every input line comes back; ends at the input's end
//   noisy_echo    the same after more on the standard error than a pipe holds
//   serve         greets and serves every operation with fixed answers
//   silent        never writes a thing and never ends
//   garbage       greets with text that is no greeting
//   no_module     greets without the module and ends
//   exit          ends at once without a word
//   refuse_attach greets, refuses the attach as the module does when it fails
//   silent_call   serves the attach, then stays silent
//   garbage_call  serves the attach, then answers with text that is no answer
//   wrong_id      serves the attach, then answers under another request's id
//   bad_record    serves the attach, then gives an account whose login is text
//   die_at_send   serves, and ends without a word at the first trade request

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace {

using nlohmann::json;

long own_pid() {
#ifdef _WIN32
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(::getpid());
#endif
}

[[noreturn]] void stay_silent() {
#ifdef _WIN32
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
#else
    // A test run that crashed leaves no helper behind: it ends with its parent.
    const pid_t parent = ::getppid();
    while (::getppid() == parent)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::_Exit(0);
#endif
}

void say(const std::string& line) {
    std::cout << line << '\n' << std::flush;
}

void greet() {
    say(R"({"bridge": 1, "ok": true, "module": "fake-helper"})");
}

json answer(const json& request, json result) {
    return {{"id", request.value("id", 0)}, {"ok", true}, {"result", std::move(result)}};
}

json served(const json& request) {
    const std::string op = request.value("op", "");
    if (op == "attach") {
        std::string path = request.value("path", "");
        return answer(request, {{"path", path.substr(0, path.find_last_of('\\'))}});
    }
    if (op == "account_info")
        return answer(request, {{"login", 42}, {"balance", 100.5}, {"equity", 110.25}, {"profit", 9.75}});
    if (op == "symbols")
        return answer(request, json::array({"EURUSD", "XAUUSD"}));
    if (op == "last_tick")
        return answer(request, {{"time", 1709611200}, {"bid", 1.1}, {"ask", 1.2}});
    if (op == "deals")
        return answer(request, json::array());
    if (op == "positions")
        return answer(request,
                      json::array({{{"ticket", 1}, {"symbol", "EURUSD"}, {"volume", 0.1}, {"type", 0}}}));
    if (op == "send")
        return answer(request, {{"retcode", 10009}});
    return answer(request, nullptr);
}

int serve(const std::string& mode) {
    greet();
    std::string line;
    bool attached = false;
    while (std::getline(std::cin, line)) {
        const json request = json::parse(line, nullptr, false);
        const std::string op = request.is_object() ? request.value("op", "") : "";
        if (op == "attach" && mode == "refuse_attach") {
            say(json{{"id", request.value("id", 0)},
                     {"ok", false},
                     {"error", {{"code", -10003}, {"text", "IPC initialize failed"}}}}
                    .dump());
            continue;
        }
        if (attached && op != "detach") {
            if (mode == "silent_call")
                stay_silent();
            if (mode == "garbage_call") {
                say("Traceback (most recent call last):");
                continue;
            }
            if (mode == "wrong_id") {
                json a = served(request);
                a["id"] = request.value("id", 0) + 1;
                say(a.dump());
                continue;
            }
            if (mode == "bad_record" && op == "account_info") {
                say(answer(request, {{"login", "not a number"}}).dump());
                continue;
            }
            if (mode == "die_at_send" && op == "send")
                return 3;
        }
        say(served(request).dump());
        if (op == "attach")
            attached = true;
        if (op == "detach")
            return 0;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    if (argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (argc >= 4 && std::string(argv[2]) == "--count") {
        if (std::FILE* f = std::fopen(argv[3], "ab")) {
            std::fprintf(f, "%ld\n", own_pid());
            std::fclose(f);
        }
    }
    if (mode == "echo" || mode == "noisy_echo") {
        if (mode == "noisy_echo") {
            // More than a pipe holds: a standard error nobody read would block here.
            const std::string noise(256 * 1024, 'x');
            std::fwrite(noise.data(), 1, noise.size(), stderr);
            std::fflush(stderr);
        }
        std::string line;
        while (std::getline(std::cin, line))
            say(line);
        return 0;
    }
    if (mode == "silent")
        stay_silent();
    if (mode == "garbage") {
        say("Python was not found; run without arguments to install from the Microsoft Store");
        stay_silent();
    }
    if (mode == "no_module") {
        say(R"({"bridge": 1, "ok": false, "reason": "no_module"})");
        return 0;
    }
    if (mode == "exit")
        return 1;
    return serve(mode);
}
