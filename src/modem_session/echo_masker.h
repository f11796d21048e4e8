// Hides known secrets in received chunks before they are traced: a modem that echoes what it is
// typed sends the passwords of the script back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace modem_session {

// Every occurrence of a known secret in the received bytes is written as '*', also when a
// chunk boundary cuts it: a chunk that ends with the start of a secret has that start hidden
// (at worst a few harmless bytes too many), and the rest is hidden in the next chunk. A secret
// with a byte 255 is also found as telnet sends it, with that byte doubled (IAC IAC).
class KnownSecretMasker {
  public:
    void Add(const std::string& secret);  // empty texts are ignored
    void Mask(unsigned char* chunk, std::size_t size);

  private:
    struct Secret {
        std::string text;
        std::size_t carried = 0;  // characters of it that ended the previous chunk
    };
    std::vector<Secret> secrets_;
};

}  // namespace modem_session
