// The stored password, protected for the current Windows user (DPAPI).

#include <string>

#include "krv_core/os/system.h"
#include "krv_core/os/win32/win.h"

#include <wincrypt.h>

namespace krv::os {

namespace {

constexpr std::size_t LENGTH_BYTES = 4;

// The protected blob is binary; the system's own codec turns it into printable text.
std::optional<std::string> base64(const BYTE* data, DWORD size) {
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD n = 0;
    if (!CryptBinaryToStringA(data, size, flags, nullptr, &n)) {
        return std::nullopt;
    }
    std::string out(n, '\0');
    if (!CryptBinaryToStringA(data, size, flags, out.data(), &n)) {
        return std::nullopt;
    }
    out.resize(n);  // without the terminator
    return out;
}

bool is_base64_text(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0) {
        return false;
    }
    const std::size_t body = text.find_first_of('=');
    if (body != std::string_view::npos &&
        (text.size() - body > 2 || text.find_first_not_of('=', body) != std::string_view::npos)) {
        return false;
    }
    for (char c : text.substr(0, body)) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                        c == '+' || c == '/';
        if (!ok) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> unbase64(std::string_view text) {
    // The system's decoder also skips blanks and line ends; only the exact form counts.
    if (!is_base64_text(text)) {
        return std::nullopt;
    }
    DWORD n = 0;
    const auto len = static_cast<DWORD>(text.size());
    if (!CryptStringToBinaryA(text.data(), len, CRYPT_STRING_BASE64, nullptr, &n, nullptr, nullptr)) {
        return std::nullopt;
    }
    std::string out(n, '\0');
    if (!CryptStringToBinaryA(text.data(), len, CRYPT_STRING_BASE64, reinterpret_cast<BYTE*>(out.data()), &n,
                              nullptr, nullptr)) {
        return std::nullopt;
    }
    out.resize(n);
    return out;
}

// Frees what CryptProtectData/CryptUnprotectData hand back, wiping it first.
class LocalBlob {
public:
    DATA_BLOB blob{0, nullptr};
    LocalBlob() = default;
    LocalBlob(const LocalBlob&) = delete;
    LocalBlob& operator=(const LocalBlob&) = delete;
    ~LocalBlob() {
        if (blob.pbData != nullptr) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
};

DATA_BLOB blob_of(std::string_view bytes) {
    // An empty input still needs a valid pointer.
    static BYTE empty = 0;
    DATA_BLOB in;
    in.cbData = static_cast<DWORD>(bytes.size());
    in.pbData = bytes.empty() ? &empty : reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()));
    return in;
}

// The protected blob goes behind its own length: the system's unprotect call accepts
// bytes added after a blob (Wine does), and a stored text that was cut or extended
// must not count as this user's secret.
std::string with_length_frame(const DATA_BLOB& blob) {
    std::string out(LENGTH_BYTES, '\0');
    for (std::size_t i = 0; i < LENGTH_BYTES; ++i) {
        out[i] = static_cast<char>((blob.cbData >> (8 * i)) & 0xFFu);
    }
    out.append(reinterpret_cast<const char*>(blob.pbData), blob.cbData);
    return out;
}

std::optional<std::string_view> without_length_frame(std::string_view framed) {
    if (framed.size() < LENGTH_BYTES) {
        return std::nullopt;
    }
    std::size_t length = 0;
    for (std::size_t i = 0; i < LENGTH_BYTES; ++i) {
        length |= static_cast<std::size_t>(static_cast<unsigned char>(framed[i])) << (8 * i);
    }
    if (length != framed.size() - LENGTH_BYTES) {
        return std::nullopt;
    }
    return framed.substr(LENGTH_BYTES);
}

}  // namespace

std::optional<std::string> protect_secret(std::string_view plain) {
    DATA_BLOB in = blob_of(plain);
    LocalBlob out;
    if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        return std::nullopt;
    }
    const std::string framed = with_length_frame(out.blob);
    auto text = base64(reinterpret_cast<const BYTE*>(framed.data()), static_cast<DWORD>(framed.size()));
    if (!text) {
        return std::nullopt;
    }
    return std::string(SECRET_PREFIX) + *text;
}

std::optional<std::string> unprotect_secret(std::string_view stored) {
    if (stored.substr(0, SECRET_PREFIX.size()) != SECRET_PREFIX) {
        return std::nullopt;
    }
    const auto framed = unbase64(stored.substr(SECRET_PREFIX.size()));
    if (!framed) {
        return std::nullopt;
    }
    const auto blob = without_length_frame(*framed);
    if (!blob || blob->empty()) {
        return std::nullopt;
    }
    DATA_BLOB in = blob_of(*blob);
    LocalBlob out;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob)) {
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
}

}  // namespace krv::os
