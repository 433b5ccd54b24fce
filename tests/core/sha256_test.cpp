// SHA-256 and HMAC-SHA256 against the published vectors (FIPS 180-4 examples, RFC 4231
// cases 1 to 7), the message lengths at which the padding takes a second block, and
// base64 and URL encoding against RFC 4648 and RFC 3986.

#include "krv_core/base/sha256.h"

#include <gtest/gtest.h>

#include <string>

#include "krv_core/text/web_text.h"

namespace krv {
namespace {

std::string hex(const Sha256Digest& d) {
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (const std::uint8_t b : d) {
        out += HEX[b >> 4];
        out += HEX[b & 15];
    }
    return out;
}

std::string bytes_of(int from, int to) {
    std::string out;
    for (int b = from; b <= to; ++b)
        out += static_cast<char>(b);
    return out;
}

TEST(Sha256Test, DigestsOfKnownMessages) {
    struct Case {
        std::string message;
        const char* digest;
    };
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        // Around the block's end: 55 bytes fit the length in one block, 56 do not.
        {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        {std::string(63, 'a'), "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        {std::string(65, 'a'), "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        {std::string(119, 'a'), "31eba51c313a5c08226adf18d4a359cfdfd8d2e816b13f4af952f7ea6584dcfb"},
        {std::string(120, 'a'), "2f3d335432c70b580af0e8e1b3674a7c020d683aa5f73aaaedfdc55af904c21c"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(sha256(c.message)), c.digest) << c.message.size() << " bytes";
}

TEST(Sha256Test, HmacMatchesRfc4231) {
    struct Case {
        std::string key;
        std::string data;
        const char* mac;
    };
    const std::string long_key(131, '\xaa');
    const Case cases[] = {
        {std::string(20, '\x0b'), "Hi There",
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {std::string(20, '\xaa'), std::string(50, '\xdd'),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {bytes_of(1, 25), std::string(50, '\xcd'),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {long_key, "Test Using Larger Than Block-Size Key - Hash Key First",
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {long_key,
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs "
         "to "
         "be hashed before being used by the HMAC algorithm.",
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hex(hmac_sha256(c.key, c.data)), c.mac) << c.data;
    // Case 5 gives only the first 128 bits.
    EXPECT_EQ(hex(hmac_sha256(std::string(20, '\x0c'), "Test With Truncation")).substr(0, 32),
              "a3b6167473100ee06e0c796c2955552b");
}

TEST(WebTextTest, Base64AndUrlEncoding) {
    const std::pair<const char*, const char*> b64[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, coded] : b64)
        EXPECT_EQ(text::base64(plain), coded) << plain;
    EXPECT_EQ(text::base64("\xff\xfe\x00"), "//4=") << "high bytes are not signed";
    EXPECT_EQ(text::base64(std::string("\xfb\xff\x00", 3)), "+/8A");

    EXPECT_EQ(text::url_encode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(text::url_encode("a+b/c=d e&f"), "a%2Bb%2Fc%3Dd%20e%26f");
    EXPECT_EQ(text::url_encode("密"), "%E5%AF%86");
}

}  // namespace
}  // namespace krv
