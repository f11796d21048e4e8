// Hides known secrets in received chunks before they are traced: a modem that echoes what it is
// typed sends the passwords of the script back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "modem_session/telnet_codec.h"

namespace modem_session {

// Every occurrence of a known secret in the received bytes is written as '*', also when a
// chunk boundary cuts it: a chunk that ends with the start of a secret has that start hidden
// (at worst a few harmless bytes too many), and the rest is hidden in the next chunk.
//
// The secrets are looked for in the data as the session reads it, after telnet decoding: an
// echoed byte 255 arrives doubled (IAC IAC, both bytes hidden), and a telnet command inside the
// echo (IAC NOP, an option request) does not break the match. They are also looked for in the
// raw bytes, for a peer that sends a byte 255 undoubled. Matching is by the Knuth-Morris-Pratt
// rule, so a secret that overlaps itself ("1212", "aab") is found at any boundary.
class KnownSecretMasker {
  public:
    void Add(const std::string& secret);  // empty texts are ignored
    void Mask(unsigned char* chunk, std::size_t size);

  private:
    // One secret's match position in one byte stream.
    struct Matcher {
        std::size_t matched = 0;  // longest start of the secret that ends the stream so far
        // One byte; true when it completes the secret.
        bool Step(const std::string& text, const std::vector<std::size_t>& fallback,
                  unsigned char byte);
    };
    struct Secret {
        std::string text;
        std::vector<std::size_t> fallback;  // fallback[k]: longest proper border of text[0..k]
        Matcher decoded;                    // in the data after telnet decoding
        Matcher raw;                        // in the bytes as received
    };
    // Where a decoded data byte lies in the chunk: one byte, or the two of IAC IAC.
    struct Span {
        std::size_t first;
        std::size_t last;
    };
    void HideDecoded(unsigned char* chunk, std::size_t count);  // the last `count` data bytes

    std::vector<Secret> secrets_;
    TelnetFramer framer_;      // reads the stream as the session's negotiator does
    std::vector<Span> spans_;  // the current chunk's data bytes
};

}  // namespace modem_session
