// alert_channels.json, the alert channels: a file the trader may edit by hand, whose
// addresses and secrets are stored protected. Loading never throws; a file that is not
// what the save writes gives no channels and the problem, and the next save keeps it
// aside byte for byte before it writes; what is saved holds no address or secret in the
// clear and loads back as the same channels; the redaction of any text leaves none of a
// channel's secrets in it.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "krv_core/console/alert_channels.h"
#include "krv_core/console/kept_aside.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "support/fuzz_check.h"
#include "support/fuzz_machine.h"

namespace {

using krv::AlertChannel;
using krv::fuzz::shown;
using Json = nlohmann::ordered_json;

// The problem of a file that was not taken at all (its text names the kept-aside file);
// the other problem, a secret of another user, keeps the channels.
bool not_taken(const krv::AlertChannelsLoad& load) {
    return load.problem.find(krv::kept_aside_name(std::string(krv::ALERT_CHANNELS_FILE))) !=
           std::string::npos;
}

// A secret as JSON text would carry it, without the quotes.
std::string escaped(const std::string& plain) {
    const std::string quoted = Json(plain).dump(-1, ' ', false, Json::error_handler_t::replace);
    return quoted.substr(1, quoted.size() - 2);
}

void check_load(std::string_view bytes, const krv::AlertChannelsLoad& load) {
    if (not_taken(load))
        KRV_FUZZ_CHECK_MSG(load.channels.empty(), shown(bytes));
    const Json doc = Json::parse(bytes, nullptr, false);
    if (!doc.is_object() || !doc.contains("channels") || !doc["channels"].is_array())
        KRV_FUZZ_CHECK_MSG(load.channels.empty() && not_taken(load),
                           shown(bytes) + " gave " + shown(load.problem));
    std::set<std::string> ids;
    for (const AlertChannel& c : load.channels) {
        KRV_FUZZ_CHECK_MSG(!c.id.empty() && ids.insert(c.id).second,
                           "id " + shown(c.id) + " from " + shown(bytes));
        for (const krv::MachineEventKind k : c.events) {
            const auto& allowed = krv::alertable_kinds();
            KRV_FUZZ_CHECK_MSG(std::find(allowed.begin(), allowed.end(), k) != allowed.end(), shown(bytes));
        }
    }
}

// Every address and secret is stored protected, and neither is anywhere else in the
// text: the file with the stored values emptied holds no secret that it did not hold
// for another reason (a name that happens to hold the same text).
void check_saved(const std::vector<AlertChannel>& channels, const std::string& saved) {
    Json doc = Json::parse(saved, nullptr, false);
    KRV_FUZZ_CHECK_MSG(doc.is_object() && doc.contains("channels") && doc["channels"].is_array() &&
                           doc["channels"].size() == channels.size(),
                       shown(saved));
    for (std::size_t i = 0; i < channels.size(); ++i) {
        Json& row = doc["channels"][i];
        for (const auto& [key, plain] :
             {std::pair{"url", &channels[i].url}, std::pair{"secret", &channels[i].secret}}) {
            KRV_FUZZ_CHECK_MSG(row.contains(key) && row[key].is_string(), shown(saved));
            const std::string stored = row[key].get<std::string>();
            if (plain->empty()) {
                KRV_FUZZ_CHECK_MSG(stored.empty(), key + std::string(" stored as ") + shown(stored));
            } else {
                KRV_FUZZ_CHECK_MSG(stored.starts_with(krv::os::SECRET_PREFIX),
                                   key + std::string(" stored as ") + shown(stored));
                const auto back = krv::os::unprotect_secret(stored);
                KRV_FUZZ_CHECK_MSG(back && *back == *plain, shown(stored));
            }
            row[key] = "";
        }
    }
    const std::string without_secrets = doc.dump(2) + "\r\n";
    for (const AlertChannel& c : channels) {
        for (const std::string* plain : {&c.url, &c.secret}) {
            if (plain->empty() || without_secrets.find(escaped(*plain)) != std::string::npos)
                continue;
            KRV_FUZZ_CHECK_MSG(saved.find(escaped(*plain)) == std::string::npos,
                               shown(*plain) + " in the clear in " + shown(saved));
        }
    }
}

// Whatever text meets the redaction, none of the channel's secrets is left in it. A
// secret that itself holds the stars could be made again by the stars put in.
void check_redaction(const AlertChannel& c, std::string_view bytes) {
    const std::vector<std::string> secrets = krv::channel_secrets(c);
    const std::string texts[] = {
        std::string(bytes),
        "POST " + c.url + " failed: " + c.secret + " / " + c.url + c.secret,
    };
    for (const std::string& text : texts) {
        const std::string redacted = krv::redact(text, secrets);
        for (const std::string& s : secrets) {
            if (s.find('*') != std::string::npos)
                continue;
            KRV_FUZZ_CHECK_MSG(redacted.find(s) == std::string::npos,
                               shown(s) + " left in " + shown(redacted));
        }
    }
}

void remove_if_there(const std::string& path) {
    if (krv::os::exists(path)) {
        const krv::os::Status removed = krv::os::remove_file(path);
        KRV_FUZZ_CHECK_MSG(removed.ok(), removed.message);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_cast<void>(krv::fuzz::machine());
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = krv::alert_channels_path();
    const std::string aside = krv::kept_aside_name(path);
    remove_if_there(aside);
    krv::fuzz::put_file(path, bytes);

    const krv::AlertChannelsLoad first = krv::load_alert_channels();
    check_load(bytes, first);
    for (const AlertChannel& c : first.channels)
        check_redaction(c, bytes);

    const krv::os::Status saved = krv::save_alert_channels(first.channels);
    KRV_FUZZ_CHECK_MSG(saved.ok(), saved.message);
    // A file that was not taken is kept aside as it was; a file that was taken is
    // written over.
    if (not_taken(first)) {
        KRV_FUZZ_CHECK_MSG(krv::os::exists(aside) && krv::fuzz::file_bytes(aside) == bytes, shown(bytes));
    } else {
        KRV_FUZZ_CHECK_MSG(!krv::os::exists(aside), shown(bytes));
    }
    const std::string saved_text = krv::fuzz::file_bytes(path);
    check_saved(first.channels, saved_text);

    const krv::AlertChannelsLoad second = krv::load_alert_channels();
    KRV_FUZZ_CHECK_MSG(second.problem.empty() && second.channels == first.channels,
                       shown(second.problem) + " from " + shown(saved_text));
    remove_if_there(aside);
    const krv::os::Status saved_again = krv::save_alert_channels(second.channels);
    KRV_FUZZ_CHECK_MSG(saved_again.ok() && !krv::os::exists(aside), saved_again.message);
    return 0;
}
