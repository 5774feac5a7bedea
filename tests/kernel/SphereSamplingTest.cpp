/*
 * Tests the sampling of directions on a sphere in two ways: by statistics, binning many directions
 * and bounding their chi-square, and by value, with round trips, worked directions and a replay of
 * the random draws. The mapping functions get their parameters from a local generator. The random
 * functions draw from the state behind `kpUtil::drand48`, so the tests of those reseed it before
 * each sequence they compare.
 */
#include <kpGeom/kernel/SphereSampling.h>

#include <kpUtil/Random.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

using kpLinear::Vector;
using kpLinear::VectorFlt;

namespace {

constexpr double pi = 3.14159265358979323846;

// Uniform floats in [0, 1) from a generator of the standard library, independent of the code under test.
class UniformFloats {
public:
    explicit UniformFloats(std::uint64_t seed) : engine_(seed) { }
    // The shift keeps the top 24 of 64 bits, which a float holds exactly. The largest result is
    // therefore (2^24 - 1) / 2^24 and cannot round up to 1.
    float operator()() { return static_cast<float>(engine_() >> 40) / static_cast<float>(1 << 24); }

private:
    std::mt19937_64 engine_;
};

/// Pearson's chi-square of directions binned by height (equal heights cut equal areas of a sphere) between
/// zLow and 1, and by azimuth: uniform directions give about the number of bins less one.
double chiSquareOverCap(int samples, double zLow, const std::function<Vector()>& draw)
{
    constexpr int heightBins = 10;
    constexpr int azimuthBins = 8;
    std::vector<int> counts(heightBins * azimuthBins, 0);
    for (int i = 0; i < samples; ++i) {
        const Vector d = draw();
        // With zLow = -1, z = 0.3 gives 1.3 / 2 * 10 = 6.5 and so bin 6. The pole z = 1 gives 10,
        // one past the end, and is put in the last bin.
        const int h = std::min(heightBins - 1, static_cast<int>((d.z - zLow) / (1 - zLow) * heightBins));
        // Shifts the range of atan2 from [-pi, pi] to [0, 2 pi]; the upper end would give bin 8
        // and is clamped as well.
        const double azimuth = std::atan2(d.y, d.x) + pi;
        const int a = std::min(azimuthBins - 1, static_cast<int>(azimuth / (2 * pi) * azimuthBins));
        ++counts[std::max(0, h) * azimuthBins + a];
    }
    // With 200000 samples in 80 bins this is 2500, so a bin holding 2550 adds 50 * 50 / 2500 = 1
    // to the sum.
    const double expected = static_cast<double>(samples) / static_cast<double>(counts.size());
    double chiSquare = 0;
    for (int count : counts)
        chiSquare += (count - expected) * (count - expected) / expected;
    return chiSquare;
}

// 79 degrees of freedom: the mean is 79 and a value above 150 has a chance below 1e-6.
constexpr double chiSquareBound = 150;
constexpr int statisticalSamples = 200000;

} // namespace

TEST(SphereSampling, UniformParametersGiveUniformDirections)
{
    UniformFloats uniform(7);
    const double sphere = chiSquareOverCap(statisticalSamples, -1, [&] {
        VectorFlt d;
        // Drawn before the call because C++ leaves the order in which arguments are evaluated
        // open; two draws inside the call could swap u and v between compilers.
        const float u = uniform();
        kpGeom::mapSphericalToUniformCartesian(u, uniform(), d);
        EXPECT_NEAR(d.length(), 1, 1e-6);
        return Vector(d);
    });
    EXPECT_LT(sphere, chiSquareBound);

    // A cap of height h reaches from z = 1 - h up to the pole: 0.25 starts at z = 0.75, 1 is a
    // hemisphere and 2 the whole sphere.
    for (float h : {0.25f, 1.0f, 2.0f}) {
        SCOPED_TRACE(h);
        const double cap = chiSquareOverCap(statisticalSamples, 1 - h, [&] {
            VectorFlt d;
            const float u = uniform();
            kpGeom::mapSphericalCapToUniformCartesian(u, uniform(), h, d);
            EXPECT_NEAR(d.length(), 1, 1e-6);
            EXPECT_GE(d.z, 1 - h - 1e-6f);
            return Vector(d);
        });
        EXPECT_LT(cap, chiSquareBound);
    }
}

TEST(SphereSampling, ParametersSurviveTheRoundTrip)
{
    // Sixteen azimuths, and heights from 0.01 on in steps of 0.049 summed in float, up to 0.99.
    for (int i = 0; i < 16; ++i) {
        const float u = 0.0625f * float(i);
        // The heights keep clear of 0 and 1, where each u gives the same pole and the azimuth
        // could not be recovered.
        float v = 0.01f;
        for (int j = 0; j < 21; ++j, v += 0.049f) {
            VectorFlt d;
            kpGeom::mapSphericalToUniformCartesian(u, v, d);
            float backU = -1;
            float backV = -1;
            kpGeom::mapUniformCartesianToSpherical(d, backU, backV);
            // The azimuth of u = 0 may come back as 1, the same direction.
            EXPECT_NEAR(std::remainder(backU - u, 1.0f), 0, 2e-5) << u << ' ' << v;
            EXPECT_NEAR(backV, v, 2e-5) << u << ' ' << v;
            VectorFlt again;
            kpGeom::mapSphericalToUniformCartesian(backU, backV, again);
            EXPECT_NEAR((again - d).length(), 0, 1e-5) << u << ' ' << v;
        }
    }
}

TEST(SphereSampling, WorkedDirections)
{
    struct Case {
        VectorFlt direction;
        float u;
        float v;
    };
    for (const Case& c :
        {Case {{0, 0, 1}, 0, 1}, Case {{0, 0, -1}, 0, 0}, Case {{0, -1, 0}, 0.75f, 0.5f}, Case {{1, 0, 0}, 0, 0.5f},
            // Normalising in float can leave z a little beyond ±1; it must read as the pole, not as NaN.
            Case {{0, 0, 1.0000001f}, 0, 1}, Case {{1e-5f, 0, -1.0000001f}, 0, 0}}) {
        float u = -1;
        float v = -1;
        kpGeom::mapUniformCartesianToSpherical(c.direction, u, v);
        EXPECT_NEAR(u, c.u, 1e-6) << c.direction.x << ' ' << c.direction.y << ' ' << c.direction.z;
        EXPECT_NEAR(v, c.v, 1e-6) << c.direction.x << ' ' << c.direction.y << ' ' << c.direction.z;
    }

    for (float u : {0.0f, 0.3f, 0.99f}) {
        VectorFlt d;
        // On a cap v = 0 is the pole at z = 1, whereas on the whole sphere it is the one at z =
        // -1. The comparison is exact, so x and y must vanish for each azimuth.
        kpGeom::mapSphericalCapToUniformCartesian(u, 0, 1.5f, d);
        EXPECT_EQ(d, VectorFlt(0, 0, 1)) << u;
    }
}

TEST(RandomUnitVector, KeepsTheFirstTripleInsideTheShell)
{
    // The rule replayed on the same draws: three per attempt, the first as z.
    for (std::uint64_t seed : {1u, 42u, 2024u}) {
        kpUtil::srand48(seed);
        std::vector<Vector> expected;
        for (int k = 0; k < 50; ++k) {
            Vector candidate;
            double length2 = 0;
            do {
                const double z = 2 * kpUtil::drand48() - 1;
                const double y = 2 * kpUtil::drand48() - 1;
                const double x = 2 * kpUtil::drand48() - 1;
                candidate = Vector(x, y, z);
                // Lengths from 0.1 up to but not including 1 are kept. Draws of 0.9, 0.9, 0.9 give
                // (0.8, 0.8, 0.8) with a squared length of 1.92, so three new numbers are drawn.
                length2 = candidate.length2();
            } while (length2 >= 1 || length2 < 0.01);
            expected.push_back(candidate / std::sqrt(length2));
        }
        // The number that follows the last accepted triple; meeting it again after the second pass
        // shows that both passes used up equally many draws.
        const double nextDraw = kpUtil::drand48();

        kpUtil::srand48(seed);
        for (const Vector& e : expected) {
            Vector out;
            kpGeom::randomUnitVector(out);
            // Compared bit for bit, so multiplying by a reciprocal instead of dividing by the
            // length could already fail here.
            EXPECT_EQ(out, e);
            EXPECT_NEAR(out.length(), 1, 1e-15);
        }
        EXPECT_EQ(kpUtil::drand48(), nextDraw) << "three draws per attempt, no more";
    }
}

TEST(RandomUnitVector, DirectionsAreUniform)
{
    kpUtil::srand48(99);
    const double chiSquare = chiSquareOverCap(statisticalSamples, -1, [] {
        Vector out;
        kpGeom::randomUnitVector(out);
        return out;
    });
    EXPECT_LT(chiSquare, chiSquareBound);
}

TEST(ComputeHemisphereVectors, TurnsRandomVectorsToTheSideOfTheNormal)
{
    // Not of unit length, since only the sign of the dot product counts.
    const Vector n(1, -2, 0.5);
    kpUtil::srand48(5);
    std::vector<Vector> plain(500);
    for (Vector& v : plain)
        kpGeom::randomUnitVector(v);

    // The same seed makes the function start from the vectors in `plain`, so each result must be
    // one of them, kept or negated.
    kpUtil::srand48(5);
    kp::vector<Vector> out(500);
    kpGeom::computeHemisphereVectors(n, out);
    ASSERT_EQ(out.size(), 500);
    int reversed = 0;
    for (int i = 0; i < out.size(); ++i) {
        EXPECT_GE(dot(out[i], n), 0) << i;
        if (out[i] == -plain[i])
            ++reversed;
        else
            EXPECT_EQ(out[i], plain[i]) << i;
    }
    EXPECT_GT(reversed, 0);

    kpUtil::srand48(5);
    const double firstDraw = kpUtil::drand48();
    kpUtil::srand48(5);
    kp::vector<Vector> empty;
    kpGeom::computeHemisphereVectors(n, empty);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(kpUtil::drand48(), firstDraw) << "an empty vector draws nothing";
}
