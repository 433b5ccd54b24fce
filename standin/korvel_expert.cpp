/*
 * Plays the Korvel expert through two files in the experts' file area. step() runs two independent
 * timers: one takes the command file and passes its lines to carry_out(), the other writes
 * status_line(). Commands act on the shared account or change paused_ and params_, and the status
 * line reports both back. That state lives in memory only, so a restart begins unpaused and
 * without parameters.
 */
#include "standin/korvel_expert.h"

#include <array>

#include "krv_core/base/winpath.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/os/files.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/lines.h"
#include "krv_core/text/numbers.h"
#include "standin/account_setup.h"

namespace krv::standin {

namespace {

constexpr double STATUS_PERIOD = 2.0;
constexpr double COMMAND_PERIOD = 0.5;
constexpr std::string_view TAKING_SUFFIX = ".taking";
constexpr std::string_view SOURCE = "KorvelPro";
constexpr std::array<std::string_view, 4> PARAM_NAMES = {"trail_start", "trail_pct", "single_tp",
                                                         "deep_trail_step"};

// The four parameters of a set_param argument in their fixed order with numeric values;
// empty when the argument is not of that form.
std::vector<std::pair<std::string, std::string>> parse_params(std::string_view arg) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < PARAM_NAMES.size(); ++i) {
        const std::size_t bar = arg.find('|', start);
        const bool last = i + 1 == PARAM_NAMES.size();
        // Each piece but the last must end at a bar, and the last must have none. Two pieces fail
        // at the second, which finds no bar; five fail at the fourth, which still finds one.
        if (last != (bar == std::string_view::npos))
            return {};
        const std::string_view piece = arg.substr(start, last ? arg.npos : bar - start);
        const std::size_t eq = piece.find('=');
        // Names must match exactly, with no trimming around them. The number is parsed only as a
        // check; the text is what is kept, so the status line repeats the value as it was sent.
        if (eq == std::string_view::npos || piece.substr(0, eq) != PARAM_NAMES[i] ||
            !text::parse_number(piece.substr(eq + 1)))
            return {};
        out.emplace_back(std::string(PARAM_NAMES[i]), std::string(piece.substr(eq + 1)));
        // After the last piece bar is npos and this wraps to 0, which is harmless because the loop
        // ends there.
        start = bar + 1;
    }
    return out;
}

std::string direction_of(const std::vector<OpenPosition>& basket) {
    bool buys = false, sells = false;
    for (const auto& p : basket) {
        buys = buys || p.type == POSITION_TYPE_BUY;
        sells = sells || p.type == POSITION_TYPE_SELL;
    }
    // Test for both first, or a basket with buys and sells would be reported as "long".
    if (buys && sells)
        return "both";
    if (buys)
        return "long";
    if (sells)
        return "short";
    return "none";
}

}  // namespace

KorvelExpert::KorvelExpert(ExpertContext context) : ctx_(std::move(context)) {
    // Leftover commands must run before the first step(), because taking a new command file
    // replaces the taken one and would lose them.
    carry_out_taken();
}

void KorvelExpert::step(double now) {
    if (now >= next_commands_) {
        // The next round counts from now, not from the time it was due: a round at 10.3 sets the
        // next to 10.8, and after a long stall one round runs instead of a burst. Both timers
        // start at 0, so the first step() normally does both jobs.
        next_commands_ = now + COMMAND_PERIOD;
        take_commands();
    }
    if (now >= next_status_) {
        next_status_ = now + STATUS_PERIOD;
        write_status();
    }
}

std::string KorvelExpert::cmd_path() const {
    return winpath::join(ctx_.files_dir, CMD_FILE);
}

std::string KorvelExpert::taking_path() const {
    return cmd_path() + std::string(TAKING_SUFFIX);
}

void KorvelExpert::take_commands() {
    if (!os::exists(cmd_path()))
        return;
    // The console may hold the file for a moment while it appends: try again next round.
    if (!os::rename_path(cmd_path(), taking_path(), true))
        return;
    carry_out_taken();
    // Shows the effect of the commands at once instead of up to STATUS_PERIOD later. The status
    // timer is left as it was.
    write_status();
}

void KorvelExpert::carry_out_taken() {
    // No taken file is the normal case at construction, so it passes without a log entry.
    auto bytes = os::read_file(taking_path());
    if (!bytes)
        return;
    for (const auto& line : text::line_texts(text::decode_lenient(*bytes).text))
        carry_out(line);
    // A taken file that stays is replaced by the next one taken, so its lines are not
    // carried out twice unless the terminal is started again.
    ctx_.log.write_failure(SOURCE, "cannot remove the taken commands", os::remove_file(taking_path()));
}

void KorvelExpert::carry_out(std::string_view raw) {
    const std::string_view line = text::trim(raw);
    if (line.empty())
        return;
    const std::size_t colon = line.find(':');
    // Without a colon the count is npos and the whole line is the word. Only the first colon
    // splits: "a:b:c" gives the word "a" and the argument "b:c".
    const std::string_view word = line.substr(0, colon);
    const std::string_view arg =
        colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
    Account& account = ctx_.account;
    // Shared by the close commands; pick chooses the positions. With trading switched off the
    // command is logged and dropped, not kept for later, since its file is removed all the same.
    auto closed = [&](auto pick) {
        if (!account.trade_allowed()) {
            ctx_.log.write(SOURCE, std::string(word) + ": automated trading is switched off");
            return;
        }
        const int n = account.close_where(pick);
        ctx_.log.write(SOURCE, std::string(word) + ": closed " + std::to_string(n) + " positions");
    };
    if (word == CMD_CLOSE_ALL) {
        closed([](const OpenPosition&) { return true; });
    } else if (word == CMD_CLOSE_LONG) {
        closed([](const OpenPosition& p) { return p.type == POSITION_TYPE_BUY; });
    } else if (word == CMD_CLOSE_SHORT) {
        closed([](const OpenPosition& p) { return p.type == POSITION_TYPE_SELL; });
    } else if (word == CMD_CLOSE_MART) {
        // The same magic number selects the basket in status_line(), so this closes what is
        // counted there. The other close commands also reach positions with other magic numbers.
        closed([](const OpenPosition& p) { return p.magic == KORVEL_MAGIC; });
    } else if (word == CMD_PAUSE || word == CMD_RESUME) {
        paused_ = word == CMD_PAUSE;
        ctx_.log.write(SOURCE, paused_ ? "new openings paused" : "new openings resumed");
    } else if (word == CMD_SET_PARAM) {
        auto params = parse_params(arg);
        // A valid argument gives four entries, so empty can only mean refused. The earlier
        // parameters then stay in force; a valid set replaces them as a whole.
        if (params.empty()) {
            ctx_.log.write(SOURCE, "set_param refused: " + std::string(arg));
            return;
        }
        params_ = std::move(params);
        ctx_.log.write(SOURCE, "parameters set: " + std::string(arg));
    } else {
        ctx_.log.write(SOURCE, "unknown command: " + std::string(line));
    }
}

std::string KorvelExpert::status_line() const {
    const Account& account = ctx_.account;
    // One copy keeps balance, equity and profit consistent with each other. Positions and the
    // day's result come from separate calls, so a trade in between can make them differ slightly.
    const AccountInfo info = account.info();
    std::vector<OpenPosition> basket;
    for (auto& p : account.positions()) {
        if (p.magic == KORVEL_MAGIC)
            basket.push_back(p);
    }
    // The money figures cover the whole account, while basket and dir cover only the positions
    // selected above. Two such buys beside a foreign sell give "basket=2|dir=long".
    std::string line = "login=" + std::to_string(info.login);
    line += "|balance=" + text::format_fixed2(info.balance);
    line += "|equity=" + text::format_fixed2(info.equity);
    line += "|pnl=" + text::format_fixed2(info.profit);
    line += "|day_pnl=" + text::format_fixed2(account.day_result());
    line += "|basket=" + std::to_string(basket.size());
    line += "|dir=" + direction_of(basket);
    line += std::string("|paused=") + (paused_ ? "1" : "0");
    // Until a set_param has been accepted these fields are missing altogether, so a reader must
    // not count on them.
    for (const auto& [name, value] : params_)
        line += "|" + name + "=" + value;
    return line;
}

void KorvelExpert::write_status() {
    // Written whole through a temporary file; a refusal (a reader holding the file on
    // Windows) is simply tried again at the next round.
    static_cast<void>(os::write_file_atomic(winpath::join(ctx_.files_dir, STATUS_FILE),
                                            text::encode(status_line(), text::Encoding::utf16le)));
}

}  // namespace krv::standin
