/*
 * Packs pictures into byte codes and replays them on demand. Add codes each new picture against
 * last_ and, at snapshot indices, against black as well, before it becomes the new last_. Code
 * builds the bytes in scratch_ and copies them into a chunk; the Span it returns is how Apply
 * finds them again. Picture replays spans onto current_, which stays in step with currentIndex_
 * between calls, so moving to a neighbouring picture takes at most one Apply.
 */
#include "page/timeline.h"

#include <algorithm>
#include <cstring>

namespace {

// Seven bits to a byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC
// 0x02.
void PutCount(std::vector<uint8_t>& out, uint32_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<uint8_t>(n));
}

// Leaves p just past the count. Nothing bounds the read, so p must stand at a count PutCount
// wrote.
uint32_t GetCount(const uint8_t*& p) {
    uint32_t n = 0;
    for (int shift = 0;; shift += 7) {
        const uint8_t b = *p++;
        n |= static_cast<uint32_t>(b & 0x7F) << shift;
        if ((b & 0x80) == 0) return n;
    }
}

}  // namespace

Timeline::Timeline(int pixels)
    : pixels_(pixels), last_(static_cast<std::size_t>(pixels)), current_(static_cast<std::size_t>(pixels)) {}

// The code: pairs of (a run of unchanged pixels, a run of changed ones and
// their XOR values, two to a byte) until the picture is covered.
Timeline::Span Timeline::Code(const uint8_t* a, const uint8_t* b) {
    std::vector<uint8_t>& data_ = scratch_;
    data_.clear();
    const auto x = [&](int i) { return static_cast<uint8_t>(a[i] ^ (b != nullptr ? b[i] : 0)); };
    // Unchanged stretches are skipped eight pixels at a time.
    const auto sameEight = [&](int k) {
        uint64_t u = 0, v = 0;
        std::memcpy(&u, a + k, 8);
        if (b != nullptr) std::memcpy(&v, b + k, 8);
        return u == v;
    };
    int i = 0;
    while (i < pixels_) {
        int same = i;
        while (same + 8 <= pixels_ && sameEight(same)) same += 8;
        while (same < pixels_ && x(same) == 0) ++same;
        // An unchanged tail is not coded, so a picture equal to the one before takes no bytes at
        // all.
        if (same == pixels_) break;
        // A changed run ends at two unchanged pixels in a row, which cost
        // less as a new pair.
        int end = same;
        while (end < pixels_ && !(x(end) == 0 && (end + 1 == pixels_ || x(end + 1) == 0))) ++end;
        // XOR values 0 0 0 5 3 0 7 0 0 give the counts 3 and 4, then the bytes 0x35 and 0x70: the
        // lone zero stays inside the run, the last two end it. Only four bits of each value are
        // kept, so palette indices must lie in 0 to 15.
        PutCount(data_, static_cast<uint32_t>(same - i));
        PutCount(data_, static_cast<uint32_t>(end - same));
        for (int k = same; k < end; k += 2)
            data_.push_back(static_cast<uint8_t>((x(k) & 15) | (k + 1 < end ? (x(k + 1) & 15) << 4 : 0)));
        i = end;
    }
    // A code is never split between chunks; one larger than kChunkBytes gets a chunk of its own
    // size.
    if (chunks_.empty() || chunks_.back().size() + data_.size() > chunks_.back().capacity()) {
        chunks_.emplace_back();
        chunks_.back().reserve(std::max(kChunkBytes, data_.size()));
    }
    std::vector<uint8_t>& chunk = chunks_.back();
    const Span span{static_cast<uint32_t>(chunks_.size() - 1), static_cast<uint32_t>(chunk.size()),
                    static_cast<uint32_t>(data_.size())};
    chunk.insert(chunk.end(), data_.begin(), data_.end());
    codeBytes_ += data_.size();
    return span;
}

void Timeline::Apply(Span span, uint8_t* picture) const {
    const uint8_t* p = chunks_[span.chunk].data() + span.at;
    const uint8_t* end = p + span.size;
    int i = 0;
    while (p < end) {
        i += static_cast<int>(GetCount(p));
        const int changed = static_cast<int>(GetCount(p));
        for (int k = 0; k < changed; k += 2, ++p) {
            picture[i + k] ^= *p & 15;
            // After an odd run the last byte's high half is padding and belongs to no pixel.
            if (k + 1 < changed) picture[i + k + 1] ^= *p >> 4;
        }
        i += changed;
    }
}

void Timeline::Add(const uint8_t* picture) {
    const int index = size();
    deltas_.push_back(Code(picture, index == 0 ? nullptr : last_.data()));
    // Picture 0 is already coded against black, so its difference serves as its snapshot too.
    if (index % kSnapshotEvery == 0) snapshots_.push_back(index == 0 ? deltas_.back() : Code(picture, nullptr));
    std::memcpy(last_.data(), picture, static_cast<std::size_t>(pixels_));
}

const uint8_t* Timeline::Picture(int i) {
    if (i == size() - 1) return last_.data();
    // From the nearest of the picture at hand and the snapshot below.
    const int snapshot = i / kSnapshotEvery * kSnapshotEvery;
    // With picture 130 at hand, 100 is reached by 30 steps back, as snapshot 64 is 36 away; for
    // 70, snapshot 64 is only 6 away and wins.
    if (currentIndex_ < 0 || std::abs(currentIndex_ - i) > i - snapshot) {
        std::fill(current_.begin(), current_.end(), 0);
        Apply(snapshots_[static_cast<std::size_t>(i / kSnapshotEvery)], current_.data());
        currentIndex_ = snapshot;
    }
    // Difference j leads from picture j-1 to j, and back again: going forward applies the next
    // picture's difference, going back the current one's.
    for (; currentIndex_ < i; ++currentIndex_) Apply(deltas_[static_cast<std::size_t>(currentIndex_ + 1)], current_.data());
    for (; currentIndex_ > i; --currentIndex_) Apply(deltas_[static_cast<std::size_t>(currentIndex_)], current_.data());
    return current_.data();
}

// Counts reserved room, not just the bytes in use, so it exceeds codeBytes().
std::size_t Timeline::bytes() const {
    std::size_t chunks = 0;
    for (const std::vector<uint8_t>& chunk : chunks_) chunks += chunk.capacity();
    return chunks + scratch_.capacity() + (deltas_.capacity() + snapshots_.capacity()) * sizeof(Span) +
           last_.size() + current_.size();
}
