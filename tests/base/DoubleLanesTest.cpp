/*
 * Compares the vector types kp::Double2 and kp::Double4 with ordinary double arithmetic, lane by
 * lane and bit by bit. A template runs each operation on all pairs from a table of awkward values
 * and records mismatches in a Lanes object, which the tests check at the end. The four-lane type
 * is used only inside functions marked for AVX, and the test must ask kp::hasAvx() before it
 * enters them.
 */
#include <kp/Double2.h>
#include <kp/Double4.h>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Values where the lanes' operations part from a careless reading: signed zeros, infinities, NaN, the smallest
// subnormal, the largest finite value, and ordinary ones of either sign.
const std::vector<double> values {0.0, -0.0, 1.0, -2.5, 3.0, inf, -inf, nan, std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::max(), 1e-300, -7e200};

// The same double, or both NaN.
bool same(double a, double b)
{
    // Comparing bits tells 0.0 from -0.0, which == treats as equal. NaN is matched by kind alone,
    // since its sign and payload may differ.
    return (std::isnan(a) && std::isnan(b)) || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

struct Lanes {
    std::vector<std::string> failures;

    // Records a mismatch instead of asserting, so one run gathers all failures and the test
    // reports their number and the first.
    void expect(bool holds, const char* what, double a, double b)
    {
        if (!holds)
            failures.push_back(std::string(what) + " of " + std::to_string(a) + " and " + std::to_string(b));
    }
};

// Every operation of `V` on every pair of `values`, lane i taking the pair after that of lane i − 1, against the
// operation on the doubles alone.
template <class V> void checkEveryLane(Lanes& out)
{
    const int n = static_cast<int>(values.size());
    for (int first = 0; first < n * n; ++first) {
        double a[V::width], b[V::width];
        for (int lane = 0; lane < V::width; ++lane) {
            // A pair number encodes two table positions: with 12 values, 15 means values[1] and
            // values[3], that is -0.0 and -2.5. The remainder wraps the last lanes round to pair
            // 0, so each lane meets all 144 pairs.
            const int pair = (first + lane) % (n * n);
            a[lane] = values[pair / n];
            b[lane] = values[pair % n];
        }
        const V va = V::load(a), vb = V::load(b);
        double sum[V::width], difference[V::width], product[V::width], quotient[V::width], least[V::width],
            root[V::width], chosen[V::width];
        (va + vb).store(sum);
        (va - vb).store(difference);
        (va * vb).store(product);
        (va / vb).store(quotient);
        min(va, vb).store(least);
        sqrt(va).store(root);
        const auto less = va < vb;
        select(less, va, vb).store(chosen);
        const int lessBits = less.bits(), lessEqualBits = (va <= vb).bits(), greaterBits = (va > vb).bits(),
                  greaterEqualBits = (va >= vb).bits(), equalBits = (va == vb).bits();
        // NaN is where these could go wrong: it is neither less, equal nor greater, so both
        // combinations must be false for it, just as <= and == are.
        const int eitherBits = (less | (va == vb)).bits(), bothBits = ((va <= vb) & (va >= vb)).bits();
        for (int lane = 0; lane < V::width; ++lane) {
            const double x = a[lane], y = b[lane];
            out.expect(same(sum[lane], x + y), "sum", x, y);
            out.expect(same(difference[lane], x - y), "difference", x, y);
            out.expect(same(product[lane], x * y), "product", x, y);
            out.expect(same(quotient[lane], x / y), "quotient", x, y);
            // The order of the operands matters: whenever x < y is false the second one is
            // returned. So min(0.0, -0.0) is -0.0, min(NaN, 1) is 1 and min(1, NaN) is NaN.
            out.expect(same(least[lane], x < y ? x : y), "min", x, y);
            out.expect(same(root[lane], std::sqrt(x)), "sqrt", x, y);
            out.expect(same(chosen[lane], x < y ? x : y), "select", x, y);
            // Lane i of a comparison is bit i of its mask.
            const auto bit = [&](int bits) { return ((bits >> lane) & 1) != 0; };
            out.expect(bit(lessBits) == (x < y), "<", x, y);
            out.expect(bit(lessEqualBits) == (x <= y), "<=", x, y);
            out.expect(bit(greaterBits) == (x > y), ">", x, y);
            out.expect(bit(greaterEqualBits) == (x >= y), ">=", x, y);
            out.expect(bit(equalBits) == (x == y), "==", x, y);
            out.expect(bit(eitherBits) == (x <= y), "|", x, y);
            out.expect(bit(bothBits) == (x == y), "&", x, y);
        }
        out.expect(less.any() == (lessBits != 0), "any", a[0], b[0]);
        // All lanes set means the mask 3 for two lanes and 15 for four.
        out.expect(less.all() == (lessBits == (1 << V::width) - 1), "all", a[0], b[0]);
    }
}

TEST(DoubleLanes, EachLaneIsTheOperationOnItsDoubles)
{
    Lanes out;
    checkEveryLane<kp::Double2>(out);
    // The message is evaluated only if the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(out.failures.empty()) << out.failures.size() << " failures, the first: " << out.failures.front();

    // Two different values, one of them a negative zero, would show swapped lanes or a lost sign.
    double pair[2] = {3.0, -0.0};
    const kp::Double2 v = kp::Double2::load(pair);
    EXPECT_TRUE(same(v.low(), 3.0));
    EXPECT_TRUE(same(v.high(), -0.0));
    const kp::Double2 u = kp::Double2::lanes(3.0, -0.0);
    EXPECT_TRUE(same(u.low(), 3.0));
    EXPECT_TRUE(same(u.high(), -0.0));
}

#ifdef KPGEOM_AVX
// The template carries no AVX marking of its own; flatten asks for the calls in this body to be
// inlined, so its operations are compiled as part of this marked function.
KPGEOM_AVX_FUNCTION [[gnu::flatten]] void checkEveryLaneWithAvx(Lanes& out)
{
    checkEveryLane<kp::Double4>(out);
}

// The first lanes of a register, read and written without touching the elements after them.
template <int Count> KPGEOM_AVX_FUNCTION [[gnu::flatten]] void checkFirstLanes(Lanes& out)
{
    double from[Count + 1], to[5];
    for (int i = 0; i < Count; ++i)
        from[i] = 10.0 + i;
    // A guard after the last element to be read: for counts below 4, a load that goes too far
    // would put NaN in a lane that must be zero.
    from[Count] = nan;
    for (double& t : to)
        t = -1.0;
    double all[4];
    kp::Double4::loadFirst<Count>(from).store(all);
    for (int i = 0; i < 4; ++i)
        out.expect(same(all[i], i < Count ? 10.0 + i : 0.0), "loadFirst", Count, i);
    (kp::Double4::loadFirst<Count>(from) + kp::Double4::broadcast(1.0)).template storeFirst<Count>(to);
    for (int i = 0; i < 5; ++i)
        out.expect(same(to[i], i < Count ? 11.0 + i : -1.0), "storeFirst", Count, i);
}

TEST(DoubleLanes, FourLanesInAvxAreTheOperationsOnTheirDoubles)
{
    // Has to come first, since executing AVX instructions on a processor without them ends the
    // program.
    if (!kp::hasAvx())
        GTEST_SKIP() << "the processor has no AVX";
    Lanes out;
    checkEveryLaneWithAvx(out);
    checkFirstLanes<1>(out);
    checkFirstLanes<2>(out);
    checkFirstLanes<3>(out);
    checkFirstLanes<4>(out);
    EXPECT_TRUE(out.failures.empty()) << out.failures.size() << " failures, the first: " << out.failures.front();
}
#endif

} // namespace
