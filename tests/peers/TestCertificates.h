// Throw-away certificates for TLS tests, made with the openssl command line in a temporary
// folder: a test CA, a server certificate from it for "localhost" and 127.0.0.1, one from it
// that names another host, and one for "localhost" from a second CA the client does not know.
// A missing openssl makes the constructor throw: the test fails, it is never skipped.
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
        const auto dir = folder_.Path();
        Run("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj '/CN=lmv test CA' -keyout ca.key -out ca.pem"
            " -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign");
        Run("req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
            " -subj '/CN=lmv unknown CA' -keyout rogue-ca.key -out rogue-ca.pem"
            " -addext basicConstraints=critical,CA:TRUE"
            " -addext keyUsage=critical,keyCertSign,cRLSign");
        Issue("server", "ca", "localhost", "DNS:localhost,IP:127.0.0.1");
        Issue("otherhost", "ca", "mail.example.invalid", "DNS:mail.example.invalid");
        Issue("rogue", "rogue-ca", "localhost", "DNS:localhost,IP:127.0.0.1");
    }

    std::filesystem::path CaFile() const { return folder_.Path() / "ca.pem"; }
    // Certificate and key for "localhost" / 127.0.0.1 from the test CA.
    std::filesystem::path ServerCert() const { return folder_.Path() / "server.pem"; }
    std::filesystem::path ServerKey() const { return folder_.Path() / "server.key"; }
    // From the test CA, but naming another host.
    std::filesystem::path OtherHostCert() const { return folder_.Path() / "otherhost.pem"; }
    std::filesystem::path OtherHostKey() const { return folder_.Path() / "otherhost.key"; }
    // For "localhost", from a CA the client does not trust.
    std::filesystem::path RogueCert() const { return folder_.Path() / "rogue.pem"; }
    std::filesystem::path RogueKey() const { return folder_.Path() / "rogue.key"; }

private:
    void Run(const std::string& args) const {
        std::string cmd =
            "cd '" + folder_.Path().string() + "' && openssl " + args + " >/dev/null 2>openssl.err";
        if (std::system(cmd.c_str()) != 0)
            throw std::runtime_error("openssl failed: " + args + "\n" +
                                     folder_.Read("openssl.err"));
    }
    void Issue(const std::string& name, const std::string& ca, const std::string& cn,
               const std::string& san) const {
        folder_.Write(name + ".ext", "subjectAltName=" + san +
                                         "\nbasicConstraints=CA:FALSE"
                                         "\nkeyUsage=digitalSignature,keyEncipherment"
                                         "\nextendedKeyUsage=serverAuth\n");
        Run("req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj '/CN=" + cn +
            "' -keyout " + name + ".key -out " + name + ".csr");
        Run("x509 -req -days 2 -in " + name + ".csr -CA " + ca + ".pem -CAkey " + ca +
            ".key -CAcreateserial -extfile " + name + ".ext -out " + name + ".pem");
    }
    TempFolder folder_;
};

// The certificates of this test program, made at the first call and kept until it ends.
inline const TestCertificates& SharedCertificates() {
    static const TestCertificates certs;
    return certs;
}

}  // namespace lmv::test
