// Every picture a session has shown, kept compactly so that any of them can
// be shown again exactly: each picture as the difference from the one
// before (XOR of the palette indices, run-length coded, so that an
// unchanged region costs a few bytes), and every kSnapshotEvery pictures
// the whole picture coded the same way against a black one, so that a far
// picture is reached in a few steps. Since XOR is its own inverse, a
// difference steps forward and back alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Timeline {
public:
    static constexpr int kSnapshotEvery = 64;

    explicit Timeline(int pixels);

    // Keeps one more picture of `pixels` palette indices.
    void Add(const uint8_t* picture);

    int size() const { return static_cast<int>(deltas_.size()); }

    // Picture i (0-based, i < size()), valid until the next call.
    const uint8_t* Picture(int i);

    // The bytes the kept pictures take in memory, and those of their codes alone.
    std::size_t bytes() const;
    std::size_t codeBytes() const { return codeBytes_; }

private:
    struct Span {
        uint32_t chunk;
        uint32_t at;
        uint32_t size;
    };
    // The codes are kept in chunks of kChunkBytes that never move or grow
    // past their room, so that memory grows by the codes alone.
    static constexpr std::size_t kChunkBytes = 1 << 20;

    Span Code(const uint8_t* a, const uint8_t* b);  // codes a ^ b (b may be null: zeros)
    void Apply(Span span, uint8_t* picture) const;  // picture ^= the coded difference

    int pixels_;
    std::vector<uint8_t> scratch_;  // one code as it is made
    std::vector<std::vector<uint8_t>> chunks_;
    std::size_t codeBytes_ = 0;
    std::vector<Span> deltas_;     // picture i ^ picture i-1 (picture -1: all zero)
    std::vector<Span> snapshots_;  // picture k * kSnapshotEvery
    std::vector<uint8_t> last_;    // the last picture added
    std::vector<uint8_t> current_;  // picture currentIndex_
    int currentIndex_ = -1;
};
