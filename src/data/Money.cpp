/*
 * Holds amounts as a saturating integer count of ten-thousandths: fromDouble rounds and clamps
 * into that range, fromVariant goes through it, += adds without wrapping, and divRound turns the
 * count into whole fen.
 */
#include "data/Money.h"

#include <cmath>
#include <limits>

namespace data {

namespace {
constexpr qint64 kMost = std::numeric_limits<qint64>::max();
// 2^63: the first double that no qint64 holds.
constexpr double kBeyond = 9223372036854775808.0;
}  // namespace

Money Money::fromDouble(double value) {
    if (std::isnan(value)) return Money();
    const double scaled = std::round(value * 10000.0);
    // Values of 2^63 and beyond cannot be converted to qint64, so both ends are clamped first; the
    // low end stops at -kMost, not at the lowest qint64.
    if (scaled >= kBeyond) return Money(kMost);
    if (scaled <= -kBeyond) return Money(-kMost);
    return Money(qint64(scaled));
}

Money Money::fromVariant(const QVariant& v) {
    if (v.isNull()) return Money();
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? fromDouble(d) : Money();
}

Money& Money::operator+=(Money o) {
    if (__builtin_add_overflow(raw_, o.raw_, &raw_)) raw_ = o.raw_ > 0 ? kMost : -kMost;
    return *this;
}

namespace {
qint64 divRound(qint64 value, qint64 divisor, bool halfEven) {
    const bool negative = value < 0;
    // In unsigned arithmetic, so that the most negative value has a size too.
    const quint64 a = negative ? 0 - quint64(value) : quint64(value);
    const quint64 d = quint64(divisor);
    quint64 q = a / d;
    const quint64 r = a % d;
    // Example: raw 250 gives q 2 and r 50, which half up makes 3 and half even keeps at 2; raw
    // -150 gives -2 either way.
    if (2 * r > d || (2 * r == d && (!halfEven || q % 2 == 1))) ++q;
    return negative ? -qint64(q) : qint64(q);
}
}  // namespace

qint64 Money::fenHalfUp() const {
    return divRound(raw_, 100, false);
}
qint64 Money::fenHalfEven() const {
    return divRound(raw_, 100, true);
}

}  // namespace data
