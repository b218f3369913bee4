// Every bound the mail subsystem puts on a peer, in one place: how long it waits and how much
// it accepts. A server that is slow, silent, chatty or stops reading costs at most these.
//
//   connect             kConnectMs when the connection sets no ConnectionTimeout of its own
//   one reply           the client's Timeout (kReplyMs) for the whole reply, all its lines
//   one write           kWriteMs for a command, or a batch of message data, to be taken
//   one try of a step   kStepTryMs for everything in it (connect, TLS, every reply and write);
//                       the message data step is bounded by its writes and its final reply
//   one whole send      kSendBaseMs plus one second per kSendBytesPerSecond of message
//   a reply             at most kMaxReplyLines lines, kMaxReplyLineBytes per line and
//                       kMaxReplyBytes in all; more is a broken peer, not a reply
//
// After a wait runs out or the connection fails, nothing more is sent on that connection, so
// no later step (and no RSET) waits again: a server that never answers costs the three tries
// of the login step, one minute each, and nothing more.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lmv::mail::limits {

inline constexpr int kConnectMs = 30'000;
inline constexpr int kReplyMs = 60'000;
inline constexpr int kWriteMs = 60'000;
inline constexpr int kStepTryMs = 60'000;
inline constexpr int kSendBaseMs = 300'000;
inline constexpr std::int64_t kSendBytesPerSecond = 16 * 1024;

inline constexpr int kMaxReplyLines = 100;
inline constexpr std::size_t kMaxReplyLineBytes = 4096;
inline constexpr std::size_t kMaxReplyBytes = 64 * 1024;

}  // namespace lmv::mail::limits
