// The per-user secret store of the stand-in: AES-256-GCM under a random key that only
// the user can read, kept in the user's data folder
// ($XDG_DATA_HOME or ~/.local/share)/krv-manager/secret.key and made on first use.
// A stored secret is SECRET_PREFIX + base64(nonce | ciphertext | tag); the tag makes a
// changed text or another user's key fail instead of giving garbage.

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <vector>

#include "krv_core/os/posix/machine.h"
#include "krv_core/os/system.h"

namespace krv::os {

namespace {

constexpr std::size_t KEY_SIZE = 32;
constexpr std::size_t NONCE_SIZE = 12;
constexpr std::size_t TAG_SIZE = 16;

using Key = std::array<unsigned char, KEY_SIZE>;
using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)>;

std::string key_folder() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    const std::string data = (xdg != nullptr && *xdg == '/') ? xdg : posix::home_dir() + "/.local/share";
    return data + "/krv-manager";
}

bool make_private_dirs(const std::string& dir) {
    for (std::size_t slash = dir.find('/', 1);; slash = dir.find('/', slash + 1)) {
        const std::string prefix = dir.substr(0, slash);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool read_exact(int fd, unsigned char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, out + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    unsigned char extra = 0;
    return ::read(fd, &extra, 1) == 0;  // a longer file is not a key of ours
}

std::optional<Key> read_key(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    Key key{};
    const bool ok = read_exact(fd, key.data(), key.size());
    ::close(fd);
    return ok ? std::optional<Key>(key) : std::nullopt;
}

// Writes a new random key; false when another process got there first or it fails.
bool create_key(const std::string& path) {
    Key key{};
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return false;
    // Written under a private temporary name and linked into place, so that a reader
    // never meets a half-written key and two first users agree on one key.
    const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written =
        ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    const bool linked = written && ::link(temp.c_str(), path.c_str()) == 0;
    ::unlink(temp.c_str());
    return linked;
}

// The user's key, created on first use. A damaged key file is left alone (replacing it
// would lose every secret stored under it), and nothing can be protected until the
// user removes it.
std::optional<Key> user_key(bool create) {
    const std::string folder = key_folder();
    const std::string path = folder + "/secret.key";
    if (auto key = read_key(path))
        return key;
    struct stat st {};
    if (!create || ::stat(path.c_str(), &st) == 0 || !make_private_dirs(folder))
        return std::nullopt;
    create_key(path);
    return read_key(path);
}

std::string base64(const std::vector<unsigned char>& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), bytes.data(),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::optional<std::vector<unsigned char>> unbase64(std::string_view text) {
    if (text.empty() || text.size() % 4 != 0 ||
        text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=") !=
            std::string_view::npos)
        return std::nullopt;
    const std::size_t pad = text.size() - text.find_last_not_of('=') - 1;
    if (pad > 2 || text.substr(0, text.size() - pad).find('=') != std::string_view::npos)
        return std::nullopt;
    std::vector<unsigned char> out(text.size() / 4 * 3);
    const int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()),
                                  static_cast<int>(text.size()));
    if (n < 0)
        return std::nullopt;
    out.resize(static_cast<std::size_t>(n) - pad);  // the decoder counts the padding as zero bytes
    return out;
}

std::optional<std::vector<unsigned char>> seal(const Key& key, std::string_view plain) {
    std::vector<unsigned char> out(NONCE_SIZE + plain.size() + TAG_SIZE);
    if (RAND_bytes(out.data(), static_cast<int>(NONCE_SIZE)) != 1)
        return std::nullopt;
    const CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    int tail = 0;
    unsigned char* body = out.data() + NONCE_SIZE;
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), out.data()) != 1 ||
        EVP_EncryptUpdate(ctx.get(), body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                          static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), body + len, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TAG_SIZE),
                            body + plain.size()) != 1)
        return std::nullopt;
    return out;
}

std::optional<std::string> open_sealed(const Key& key, const std::vector<unsigned char>& sealed) {
    if (sealed.size() < NONCE_SIZE + TAG_SIZE)
        return std::nullopt;
    const std::size_t body_size = sealed.size() - NONCE_SIZE - TAG_SIZE;
    std::string plain(body_size, '\0');
    std::array<unsigned char, TAG_SIZE> tag{};
    std::copy(sealed.end() - TAG_SIZE, sealed.end(), tag.begin());
    const CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int len = 0;
    int tail = 0;
    auto* out = reinterpret_cast<unsigned char*>(plain.data());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key.data(), sealed.data()) != 1 ||
        EVP_DecryptUpdate(ctx.get(), out, &len, sealed.data() + NONCE_SIZE, static_cast<int>(body_size)) !=
            1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TAG_SIZE), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), out + len, &tail) != 1)
        return std::nullopt;
    return plain;
}

}  // namespace

std::optional<std::string> protect_secret(std::string_view plain) {
    const auto key = user_key(true);
    if (!key)
        return std::nullopt;
    const auto sealed = seal(*key, plain);
    if (!sealed)
        return std::nullopt;
    return std::string(SECRET_PREFIX) + base64(*sealed);
}

std::optional<std::string> unprotect_secret(std::string_view stored) {
    if (stored.substr(0, SECRET_PREFIX.size()) != SECRET_PREFIX)
        return std::nullopt;
    const auto sealed = unbase64(stored.substr(SECRET_PREFIX.size()));
    if (!sealed)
        return std::nullopt;
    const auto key = user_key(false);
    if (!key)
        return std::nullopt;
    return open_sealed(*key, *sealed);
}

}  // namespace krv::os
