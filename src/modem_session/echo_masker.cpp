// Masks known secrets, whole or cut by chunk boundaries, in received bytes.
#include "modem_session/echo_masker.h"

#include <algorithm>
#include <cstring>

namespace modem_session {

void KnownSecretMasker::Add(const std::string& secret) {
    if (secret.empty()) return;
    for (const Secret& s : secrets_) {
        if (s.text == secret) return;
    }
    Secret s;
    s.text = secret;
    s.fallback.assign(secret.size(), 0);
    for (std::size_t i = 1, k = 0; i < secret.size(); ++i) {
        while (k > 0 && secret[i] != secret[k]) k = s.fallback[k - 1];
        if (secret[i] == secret[k]) ++k;
        s.fallback[i] = k;
    }
    secrets_.push_back(std::move(s));
}

bool KnownSecretMasker::Matcher::Step(const std::string& text,
                                      const std::vector<std::size_t>& fallback,
                                      unsigned char byte) {
    const char c = static_cast<char>(byte);
    // A miss falls back to the next shorter start that still ends the stream, never to none.
    while (matched > 0 && text[matched] != c) matched = fallback[matched - 1];
    if (text[matched] == c) ++matched;
    if (matched < text.size()) return false;
    matched = fallback[matched - 1];  // occurrences may overlap
    return true;
}

void KnownSecretMasker::HideDecoded(unsigned char* chunk, std::size_t count) {
    // Data bytes of earlier chunks were hidden there: at that chunk's end they were part of a
    // start of the secret at least as long.
    const std::size_t n = std::min(count, spans_.size());
    for (std::size_t i = spans_.size() - n; i < spans_.size(); ++i) {
        std::memset(chunk + spans_[i].first, '*', spans_[i].last - spans_[i].first + 1);
    }
}

void KnownSecretMasker::Mask(unsigned char* chunk, std::size_t size) {
    if (secrets_.empty()) return;
    spans_.clear();
    // Compare against the unmasked bytes, so that overlapping secrets are all found.
    const std::string original(reinterpret_cast<const char*>(chunk), size);
    std::size_t iacAt = std::string::npos;  // an IAC of this chunk that began a sequence
    for (std::size_t i = 0; i < size; ++i) {
        const unsigned char byte = static_cast<unsigned char>(original[i]);
        const bool inData = framer_.state() == TelnetFramer::State::Data;
        if (inData && byte == kIAC) iacAt = i;
        const TelnetEvent event = framer_.Feed(byte);
        if (event.kind == TelnetEvent::Kind::Data) {
            // IAC IAC: both bytes carry the one data byte 255.
            const std::size_t first = !inData && iacAt != std::string::npos ? iacAt : i;
            spans_.push_back(Span{first, i});
            for (Secret& s : secrets_) {
                if (s.decoded.Step(s.text, s.fallback, event.byte)) {
                    HideDecoded(chunk, s.text.size());
                }
            }
        }
        for (Secret& s : secrets_) {
            if (s.raw.Step(s.text, s.fallback, byte)) {
                const std::size_t n = std::min(s.text.size(), i + 1);
                std::memset(chunk + i + 1 - n, '*', n);
            }
        }
    }
    // The starts of secrets that end this chunk are hidden now; their rest comes next.
    for (Secret& s : secrets_) {
        HideDecoded(chunk, s.decoded.matched);
        const std::size_t n = std::min(s.raw.matched, size);
        std::memset(chunk + size - n, '*', n);
        // An IAC that ends the chunk may be the first half of an echoed byte 255.
        if (framer_.state() == TelnetFramer::State::Command && iacAt != std::string::npos) {
            Matcher next = s.decoded;
            if (next.Step(s.text, s.fallback, kIAC) || next.matched > 0) chunk[iacAt] = '*';
        }
    }
}

}  // namespace modem_session
