// The client interface's records as JSON objects, one member per field under the
// field's own name. Every transport that carries them as JSON reads them through here,
// so a member of the wrong type or a number out of range means the same everywhere.

#include "krv_core/expert/client_records_json.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include <nlohmann/json.hpp>

namespace krv {

namespace {

using nlohmann::json;

template <typename V, typename R>
concept RecordOf = std::is_same_v<std::remove_const_t<V>, R>;

// Each record's members in wire order, under the field's own name; one list serves
// writing and reading.
template <typename V, typename F>
requires RecordOf<V, AccountInfo>
void each_field(V& v, F&& f) {
    f("login", v.login);
    f("balance", v.balance);
    f("equity", v.equity);
    f("profit", v.profit);
}

template <typename V, typename F>
requires RecordOf<V, Tick>
void each_field(V& v, F&& f) {
    f("time", v.time);
    f("bid", v.bid);
    f("ask", v.ask);
}

template <typename V, typename F>
requires RecordOf<V, Deal>
void each_field(V& v, F&& f) {
    f("ticket", v.ticket);
    f("time", v.time);
    f("type", v.type);
    f("entry", v.entry);
    f("profit", v.profit);
    f("commission", v.commission);
    f("swap", v.swap);
}

template <typename V, typename F>
requires RecordOf<V, Position>
void each_field(V& v, F&& f) {
    f("ticket", v.ticket);
    f("symbol", v.symbol);
    f("volume", v.volume);
    f("type", v.type);
}

template <typename V, typename F>
requires RecordOf<V, TradeRequest>
void each_field(V& v, F&& f) {
    f("action", v.action);
    f("symbol", v.symbol);
    f("volume", v.volume);
    f("type", v.type);
    f("position", v.position);
    f("price", v.price);
    f("deviation", v.deviation);
    f("magic", v.magic);
    f("comment", v.comment);
    f("type_time", v.type_time);
    f("type_filling", v.type_filling);
}

template <typename V, typename F>
requires RecordOf<V, TradeResult>
void each_field(V& v, F&& f) {
    f("retcode", v.retcode);
}

[[noreturn]] void wrong_type(const json& value, const char* key, const char* expected) {
    throw json::type_error::create(302, std::string("member \"") + key + "\" is not " + expected, &value);
}

[[noreturn]] void out_of_range(const json& value, const char* key) {
    throw json::out_of_range::create(406, std::string("member \"") + key + "\" does not fit its field",
                                     &value);
}

// A whole-number field takes a JSON integer that it can hold. A number written with a
// fraction or an exponent is no whole number: its text may already have been rounded
// into range on the way in.
template <typename Int>
Int whole_number(const json& value, const char* key) {
    if (value.is_number_unsigned()) {
        const auto n = value.get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
            out_of_range(value, key);
        return static_cast<Int>(n);
    }
    if (value.is_number_integer()) {
        const auto n = value.get<std::int64_t>();
        if (n < std::numeric_limits<Int>::min() || n > std::numeric_limits<Int>::max())
            out_of_range(value, key);
        return static_cast<Int>(n);
    }
    wrong_type(value, key, "a whole number");
}

void read_member(const json& value, const char* key, std::int64_t& out) {
    out = whole_number<std::int64_t>(value, key);
}

void read_member(const json& value, const char* key, int& out) {
    out = whole_number<int>(value, key);
}

void read_member(const json& value, const char* key, double& out) {
    if (!value.is_number())
        wrong_type(value, key, "a number");
    out = value.get<double>();
    if (!std::isfinite(out))
        out_of_range(value, key);
}

void read_member(const json& value, const char* key, std::string& out) {
    if (!value.is_string())
        wrong_type(value, key, "text");
    out = value.get<std::string>();
}

template <typename T>
void write_record(json& j, const T& v) {
    j = json::object();
    each_field(v, [&j](const char* key, const auto& field) { j[key] = field; });
}

template <typename T>
void read_record(const json& j, T& v) {
    if (!j.is_object())
        throw json::type_error::create(302, "a record is not an object", &j);
    T out;
    each_field(out, [&j](const char* key, auto& field) {
        if (const auto it = j.find(key); it != j.end())
            read_member(*it, key, field);
    });
    v = std::move(out);
}

}  // namespace

void to_json(nlohmann::json& j, const AccountInfo& v) {
    write_record(j, v);
}
void from_json(const nlohmann::json& j, AccountInfo& v) {
    read_record(j, v);
}
void to_json(nlohmann::json& j, const Tick& v) {
    write_record(j, v);
}
void from_json(const nlohmann::json& j, Tick& v) {
    read_record(j, v);
}
void to_json(nlohmann::json& j, const Deal& v) {
    write_record(j, v);
}
void from_json(const nlohmann::json& j, Deal& v) {
    read_record(j, v);
}
void to_json(nlohmann::json& j, const Position& v) {
    write_record(j, v);
}
void from_json(const nlohmann::json& j, Position& v) {
    read_record(j, v);
}
void to_json(nlohmann::json& j, const TradeRequest& v) {
    write_record(j, v);
}
void from_json(const nlohmann::json& j, TradeRequest& v) {
    read_record(j, v);
}
void to_json(nlohmann::json& j, const TradeResult& v) {
    write_record(j, v);
}
void from_json(const nlohmann::json& j, TradeResult& v) {
    read_record(j, v);
}

}  // namespace krv
