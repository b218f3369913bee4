// Throw-away certificates for TLS tests, made with the openssl command line
// (make_test_certificates.sh beside this header): a test CA, a server certificate from it for
// "localhost" and 127.0.0.1, one from it that names another host, and one for "localhost"
// from a second CA the client does not know; and a PKCS#12 file for the client-certificate
// settings. On Linux they are made for each test program in
// a temporary folder; the Windows build has no openssl, so the build makes them once on the
// Linux side (LMV_TEST_CERTS_DIR) and the tests load the files. A missing openssl makes the
// constructor (or the build) fail: the test fails, it is never skipped.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "TempFolder.h"

namespace lmv::test {

class TestCertificates {
public:
    TestCertificates() {
#ifdef LMV_TEST_CERTS_DIR
        dir_ = LMV_TEST_CERTS_DIR;
        if (!std::filesystem::exists(CaFile()))
            throw std::runtime_error("test certificates missing in " + dir_.string());
#else
        dir_ = folder_.Path();
        const std::string cmd = std::string("sh '") + LMV_TEST_PEERS_DIR +
                                "/make_test_certificates.sh' '" + dir_.string() + "' 2";
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("openssl failed:\n" + folder_.Read("openssl.err"));
#endif
    }

    std::filesystem::path CaFile() const {
        return dir_ / "ca.pem";
    }
    // Certificate and key for "localhost" / 127.0.0.1 from the test CA.
    std::filesystem::path ServerCert() const {
        return dir_ / "server.pem";
    }
    std::filesystem::path ServerKey() const {
        return dir_ / "server.key";
    }
    // From the test CA, but naming another host.
    std::filesystem::path OtherHostCert() const {
        return dir_ / "otherhost.pem";
    }
    std::filesystem::path OtherHostKey() const {
        return dir_ / "otherhost.key";
    }
    // For "localhost", from a CA the client does not trust.
    std::filesystem::path RogueCert() const {
        return dir_ / "rogue.pem";
    }
    std::filesystem::path RogueKey() const {
        return dir_ / "rogue.key";
    }
    // A client certificate from the test CA (RSA key) as PKCS#12, password PfxPassword().
    std::filesystem::path ClientPfx() const {
        return dir_ / "client.pfx";
    }
    static std::string PfxPassword() {
        return "pfx secret";
    }

private:
#ifndef LMV_TEST_CERTS_DIR
    TempFolder folder_;
#endif
    std::filesystem::path dir_;
};

// The certificates of this test program, made at the first call and kept until it ends.
inline const TestCertificates& SharedCertificates() {
    static const TestCertificates certs;
    return certs;
}

}  // namespace lmv::test
