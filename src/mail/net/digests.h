// The MD5 digests of the network layer: CRAM-MD5 authentication answers with HMAC-MD5, and
// the delivery record names an option file by its MD5 fingerprint.
#pragma once

#include <string>
#include <string_view>

namespace lmv::mail {

// The 16 raw bytes of the MD5 digest of `value`.
std::string Md5Digest(std::string_view value);

// HMAC over MD5 (64-byte blocks; a key longer than 64 bytes is replaced by its digest):
// the 16 raw bytes.
std::string HmacMd5(std::string_view text, std::string_view key);

}  // namespace lmv::mail
