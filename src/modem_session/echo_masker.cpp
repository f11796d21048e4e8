// Masks known secrets, whole or cut by chunk boundaries, in received bytes.
#include "modem_session/echo_masker.h"

#include <algorithm>
#include <cstring>

#include "modem_session/telnet_codec.h"

namespace modem_session {

void KnownSecretMasker::Add(const std::string& secret) {
    if (secret.empty()) return;
    // The modem echoes the bytes as the session sent them, a byte 255 doubled; both forms are
    // looked for, as a peer may also send the text plain.
    for (const std::string& form : {secret, TelnetEscape(secret)}) {
        bool known = false;
        for (const Secret& s : secrets_) known = known || s.text == form;
        if (!known) secrets_.push_back(Secret{form, 0});
    }
}

void KnownSecretMasker::Mask(unsigned char* chunk, std::size_t size) {
    // Compare against the unmasked bytes, so that overlapping secrets are all found.
    const std::string original(reinterpret_cast<const char*>(chunk), size);
    for (Secret& s : secrets_) {
        const std::string& text = s.text;
        // The rest of a secret whose start ended the previous chunk.
        if (s.carried != 0) {
            const std::size_t rest = std::min(text.size() - s.carried, size);
            if (original.compare(0, rest, text, s.carried, rest) == 0) {
                std::memset(chunk, '*', rest);
                s.carried = rest < text.size() - s.carried ? s.carried + rest : 0;
                if (s.carried != 0) continue;  // the whole chunk was part of it
            } else {
                s.carried = 0;
            }
        }
        for (std::size_t at = original.find(text); at != std::string::npos;
             at = original.find(text, at + 1)) {
            std::memset(chunk + at, '*', text.size());
        }
        // The longest start of the secret that ends this chunk.
        for (std::size_t k = std::min(text.size() - 1, size); k > 0; --k) {
            if (original.compare(size - k, k, text, 0, k) == 0) {
                std::memset(chunk + size - k, '*', k);
                s.carried = k;
                break;
            }
        }
    }
}

}  // namespace modem_session
