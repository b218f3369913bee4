// MD5 and HMAC-MD5 through the TLS library's digests.
#include "mail/net/digests.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace lmv::mail {

std::string Md5Digest(std::string_view value) {
    std::string digest(16, '\0');
    unsigned int length = 0;
    EVP_Digest(value.data(), value.size(), reinterpret_cast<unsigned char*>(digest.data()), &length,
               EVP_md5(), nullptr);
    return digest;
}

std::string HmacMd5(std::string_view text, std::string_view key) {
    // HMAC itself replaces a key longer than the 64-byte block by its digest.
    std::string mac(16, '\0');
    unsigned int length = 0;
    // An empty view may carry a null pointer, which the library refuses as a key.
    static const unsigned char kNothing = 0;
    const void* keyBytes = key.empty() ? &kNothing : static_cast<const void*>(key.data());
    const auto* textBytes =
        text.empty() ? &kNothing : reinterpret_cast<const unsigned char*>(text.data());
    HMAC(EVP_md5(), keyBytes, static_cast<int>(key.size()), textBytes, text.size(),
         reinterpret_cast<unsigned char*>(mac.data()), &length);
    return mac;
}

}  // namespace lmv::mail
