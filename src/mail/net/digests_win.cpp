// MD5 and HMAC-MD5 through the system's cryptography (CNG). The algorithm providers are opened
// once and shared; each digest has a hash object of its own.
#include <windows.h>
// clang-format off
#include <bcrypt.h>
// clang-format on

#include <algorithm>

#include "mail/net/digests.h"

namespace lmv::mail {

namespace {

// The MD5 provider, plain or keyed (HMAC); nullptr when the system cannot give it.
BCRYPT_ALG_HANDLE Provider(bool hmac) {
    static const BCRYPT_ALG_HANDLE plain = [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        return BCryptOpenAlgorithmProvider(&h, BCRYPT_MD5_ALGORITHM, nullptr, 0) >= 0 ? h : nullptr;
    }();
    static const BCRYPT_ALG_HANDLE keyed = [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        return BCryptOpenAlgorithmProvider(&h, BCRYPT_MD5_ALGORITHM, nullptr,
                                           BCRYPT_ALG_HANDLE_HMAC_FLAG) >= 0
                   ? h
                   : nullptr;
    }();
    return hmac ? keyed : plain;
}

// The 16 bytes of the digest of `text` (keyed with `key` when `hmac`); 16 zero bytes when the
// system refuses, which no peer will accept.
std::string Digest(bool hmac, std::string_view text, std::string_view key) {
    std::string digest(16, '\0');
    BCRYPT_ALG_HANDLE alg = Provider(hmac);
    if (!alg) return digest;
    // HMAC pads the key with zero bytes to its block, so an empty key is the key of one zero
    // byte; CNG may refuse a key of length 0.
    static unsigned char kZero = 0;
    auto* keyBytes =
        key.empty() ? &kZero : reinterpret_cast<unsigned char*>(const_cast<char*>(key.data()));
    const ULONG keyLength = key.empty() ? 1 : ULONG(key.size());
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(alg, &hash, nullptr, 0, hmac ? keyBytes : nullptr, hmac ? keyLength : 0,
                         0) < 0)
        return digest;
    bool ok = true;
    // BCryptHashData takes at most 4 GiB a call.
    std::string_view rest = text;
    while (ok && !rest.empty()) {
        const ULONG piece = ULONG(std::min<std::size_t>(rest.size(), 1u << 30));
        ok = BCryptHashData(hash, reinterpret_cast<unsigned char*>(const_cast<char*>(rest.data())),
                            piece, 0) >= 0;
        rest.remove_prefix(piece);
    }
    if (ok && BCryptFinishHash(hash, reinterpret_cast<unsigned char*>(digest.data()), 16, 0) < 0)
        digest.assign(16, '\0');
    BCryptDestroyHash(hash);
    return digest;
}

}  // namespace

std::string Md5Digest(std::string_view value) {
    return Digest(false, value, {});
}

std::string HmacMd5(std::string_view text, std::string_view key) {
    return Digest(true, text, key);
}

}  // namespace lmv::mail
