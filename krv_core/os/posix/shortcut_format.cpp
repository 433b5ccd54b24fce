// A shortcut file written byte by byte, laid out as the shell lays out its own:
//
//   header (0x4C bytes)  size, class id, flags, target attributes and times, window
//   link information     the drive (a fixed one) and the target's full local path, once
//                        in the system code page and once in UTF-16
//   string data          description, working folder, arguments: a 16-bit count of
//                        UTF-16 units, then the units, no terminator
//   extra data           only the four zero bytes that end it
//
// No item ID list is written: the shell finds the target through the local path of the
// link information when a shortcut has none. All numbers are little-endian.

#include "krv_core/os/posix/shortcut_format.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "krv_core/base/winpath.h"
#include "krv_core/text/encoding.h"

namespace krv::os::posix {

namespace {

// 00021401-0000-0000-C000-000000000046 as it is stored: the first three groups
// little-endian, the last two as they are written.
constexpr std::array<std::uint8_t, 16> LINK_CLSID = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                     0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// LinkFlags.
constexpr std::uint32_t HAS_LINK_INFO = 0x02;
constexpr std::uint32_t HAS_NAME = 0x04;
constexpr std::uint32_t HAS_WORKING_DIR = 0x10;
constexpr std::uint32_t HAS_ARGUMENTS = 0x20;
constexpr std::uint32_t IS_UNICODE = 0x80;

// LinkInfo: the header with the offsets of the UTF-16 forms, and its one flag.
constexpr std::uint32_t LINK_INFO_HEADER_SIZE = 0x24;
constexpr std::uint32_t VOLUME_ID_AND_LOCAL_BASE_PATH = 0x01;

// VolumeID: the fixed part, then an empty label.
constexpr std::uint32_t VOLUME_ID_FIXED_SIZE = 0x10;
constexpr std::uint32_t DRIVE_FIXED = 3;

// Seconds from 1601-01-01 to 1970-01-01.
constexpr double FILETIME_EPOCH_GAP = 11644473600.0;

constexpr std::size_t MAX_COUNTED_UNITS = 0xFFFF;

void put_u16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>(v >> 8));
}

void put_u32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void put_u64(std::string& out, std::uint64_t v) {
    put_u32(out, static_cast<std::uint32_t>(v & 0xFFFFFFFFu));
    put_u32(out, static_cast<std::uint32_t>(v >> 32));
}

// Overwrites four bytes written before, once the value is known.
void patch_u32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put_utf16(std::string& out, std::u16string_view units) {
    for (const char16_t u : units)
        put_u16(out, static_cast<std::uint16_t>(u));
}

// The path in the system code page. Which page that is depends on the machine that
// reads it, so only ASCII is written as it is and every other character becomes "?",
// as Windows writes a character its code page lacks; readers take the UTF-16 form.
std::string code_page_text(std::string_view utf8) {
    std::string out;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::optional<char32_t> cp = text::next_code_point(utf8, pos);
        if (!cp)
            continue;
        out.push_back(*cp < 0x80 ? static_cast<char>(*cp) : '?');
    }
    return out;
}

bool is_drive_path(std::string_view path) {
    return path.size() >= 3 && winpath::has_drive(path) && winpath::is_sep(path[2]);
}

struct Counted {
    std::uint32_t flag;
    std::u16string units;
};

std::string link_info(const std::string& target) {
    std::string info;
    put_u32(info, 0);  // LinkInfoSize, patched at the end
    put_u32(info, LINK_INFO_HEADER_SIZE);
    put_u32(info, VOLUME_ID_AND_LOCAL_BASE_PATH);
    const std::size_t offsets_at = info.size();
    for (int i = 0; i < 6; ++i)
        put_u32(info, 0);  // VolumeID, LocalBasePath, network link (none), suffix, and the two UTF-16 forms

    const auto volume_at = static_cast<std::uint32_t>(info.size());
    put_u32(info, VOLUME_ID_FIXED_SIZE + 1);
    put_u32(info, DRIVE_FIXED);
    put_u32(info, 0);                     // serial number: none known
    put_u32(info, VOLUME_ID_FIXED_SIZE);  // the label, right after the fixed part
    info.push_back('\0');                 // an empty label

    const auto base_at = static_cast<std::uint32_t>(info.size());
    info += code_page_text(target);
    info.push_back('\0');
    // The full path is the base path; the suffix appended to it is empty.
    const auto suffix_at = static_cast<std::uint32_t>(info.size());
    info.push_back('\0');

    // The UTF-16 strings start on an even offset, where a reader that maps the
    // structure expects them.
    if (info.size() % 2 != 0)
        info.push_back('\0');
    const auto base_unicode_at = static_cast<std::uint32_t>(info.size());
    put_utf16(info, text::utf8_to_utf16(target));
    put_u16(info, 0);
    const auto suffix_unicode_at = static_cast<std::uint32_t>(info.size());
    put_u16(info, 0);

    patch_u32(info, 0, static_cast<std::uint32_t>(info.size()));
    patch_u32(info, offsets_at, volume_at);
    patch_u32(info, offsets_at + 4, base_at);
    patch_u32(info, offsets_at + 8, 0);
    patch_u32(info, offsets_at + 12, suffix_at);
    patch_u32(info, offsets_at + 16, base_unicode_at);
    patch_u32(info, offsets_at + 20, suffix_unicode_at);
    return info;
}

}  // namespace

std::uint64_t filetime_of(double unix_seconds) {
    const double since_1601 = unix_seconds + FILETIME_EPOCH_GAP;
    if (!(since_1601 > 0))
        return 0;
    return static_cast<std::uint64_t>(since_1601 * 1e7);
}

Outcome<std::string> shell_link_bytes(const ShellLink& link, const LinkTargetFacts& facts) {
    if (!is_drive_path(link.target_path)) {
        return Status::failure(
            Err::other, "本机的快捷方式只能指向磁盘上的完整路径, 不能指向 \"" + link.target_path + "\"");
    }
    // The shell stores the full form of the target path.
    const std::string target = winpath::normalize(link.target_path);

    // In the order the format puts them; empty texts are left out, as the shell does.
    const Counted strings[] = {
        {HAS_NAME, text::utf8_to_utf16(link.description)},
        {HAS_WORKING_DIR, text::utf8_to_utf16(link.working_dir)},
        {HAS_ARGUMENTS, text::utf8_to_utf16(link.arguments)},
    };
    std::uint32_t flags = HAS_LINK_INFO | IS_UNICODE;
    for (const Counted& s : strings) {
        if (s.units.size() > MAX_COUNTED_UNITS)
            return Status::failure(Err::other, "快捷方式的一段文字超过 65535 个字符");
        if (!s.units.empty())
            flags |= s.flag;
    }

    std::string out;
    put_u32(out, static_cast<std::uint32_t>(LINK_HEADER_SIZE));
    out.append(LINK_CLSID.begin(), LINK_CLSID.end());
    put_u32(out, flags);
    put_u32(out, facts.attributes);
    put_u64(out, 0);  // creation time: not known on this machine
    put_u64(out, 0);  // access time: not kept
    put_u64(out, facts.write_time);
    put_u32(out, 0);  // file size: not read, a reader does not need it
    put_u32(out, 0);  // icon index: no icon of our own
    put_u32(out, static_cast<std::uint32_t>(link.show));
    put_u16(out, 0);  // no hot key
    put_u16(out, 0);
    put_u32(out, 0);
    put_u32(out, 0);

    out += link_info(target);
    for (const Counted& s : strings) {
        if (s.units.empty())
            continue;
        put_u16(out, static_cast<std::uint16_t>(s.units.size()));
        put_utf16(out, s.units);
    }
    put_u32(out, 0);  // the terminal block that ends the extra data
    return out;
}

}  // namespace krv::os::posix
