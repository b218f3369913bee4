// The settings every network client of the mail subsystem shares: where to connect, from
// where, how long to wait for reply data, and the account to authenticate with.
#pragma once

#include <string>

namespace lmv::mail {

class TNetClient {
public:
    virtual ~TNetClient() = default;

    // Server host name or address.
    std::string TargetHost = "127.0.0.1";
    // Server port as text: a decimal number or a service name.
    std::string TargetPort = "0";
    // Local address to bind before connecting; "0.0.0.0" means none.
    std::string IPInterface = "0.0.0.0";
    // Time-out in milliseconds for each wait for reply data.
    int Timeout = 5000;
    std::string UserName;
    // Never logged, shown or put into any error text.
    std::string Password;
};

}  // namespace lmv::mail
