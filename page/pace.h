// The program's clock in the page: real time times the pace, held while
// paused. At pace 1 and never paused it is real time since the start,
// exactly; a change of pace or a pause takes effect from that moment, so
// the program's clock never jumps or runs back.
#pragma once

#include <cmath>
#include <cstdint>

class PaceClock {
public:
    explicit PaceClock(double realStartMs) : baseRealMs_(realStartMs) {}

    // The program's time at real time nowMs, in microseconds.
    int64_t NowUs(double nowMs) const {
        const double ms = paused_ ? 0.0 : (nowMs - baseRealMs_) * rate_;
        return baseUs_ + static_cast<int64_t>(ms * 1000.0);
    }

    void Set(double nowMs, double rate, bool paused) {
        baseUs_ = NowUs(nowMs);
        baseRealMs_ = nowMs;
        if (rate > 0 && std::isfinite(rate)) rate_ = rate;
        paused_ = paused;
    }

    // The real milliseconds until the program's clock reaches deadlineUs,
    // rounded up so that a wake never comes early; negative while paused
    // (no time brings it nearer).
    double RealMsUntil(int64_t deadlineUs, double nowMs) const {
        if (paused_) return -1;
        const int64_t left = deadlineUs - NowUs(nowMs);
        if (left <= 0) return 0;
        return std::ceil(static_cast<double>(left) / 1000.0 / rate_);
    }

    // The program's time starts again at 0 from nowMs, at the same pace.
    void Restart(double nowMs) {
        baseRealMs_ = nowMs;
        baseUs_ = 0;
    }

    double rate() const { return rate_; }
    bool paused() const { return paused_; }

private:
    double baseRealMs_;
    int64_t baseUs_ = 0;
    double rate_ = 1.0;
    bool paused_ = false;
};
