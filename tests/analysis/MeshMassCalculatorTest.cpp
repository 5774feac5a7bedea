/*
 * Measures boxes and spheres with MeshMassCalculator and compares area, volume, moments and
 * centroid with closed formulas. The box helper scales and shifts a cube, and reversed triangles
 * test the sign of the results. A calculator takes a list of meshes at construction and is then
 * queried through const methods that write moments and centroids to reference arguments. The
 * remaining cases cover several meshes together, inputs with nothing to measure and axis values
 * outside the enumeration.
 */
#include <kpGeom/analysis/MeshMassCalculator.h>

#include "MeshShapes.h"

#include <kpGeom/core/MeshTransform.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

using namespace kpGeom;

namespace {

using MeshList = kp::list<kp::Reference<CompactMesh>>;
using Triple = std::array<double, 3>;

/// The box [lo, lo + size] made from the unit cube.
kp::Reference<CompactMesh> box(const Triple& lo, const Triple& size)
{
    // The diagonal scales the cube and row 3 moves it. For lo 1 and size 2, the coordinates 0 and
    // 1 become 1 and 3.
    auto mesh = kpTest::cube(2);
    kpLinear::AffineMatrixFlt m;
    for (int k = 0; k < 3; ++k) {
        m(k, k) = static_cast<float>(size[k]);
        m(3, k) = static_cast<float>(lo[k]);
    }
    meshTransform(*mesh, m);
    return mesh;
}

// Swapping two corners reverses the winding of each triangle without moving a vertex. Signed
// volume and moments change sign; area does not.
void reverseTriangles(CompactMesh& mesh)
{
    MeshTriangle* t = mesh.getTriangles();
    for (int i = 0; i < mesh.getNumTriangles(); ++i)
        std::swap(t[i][1], t[i][2]);
}

constexpr MeshMassCalculator::Axis axes[] = {MeshMassCalculator::X, MeshMassCalculator::Y, MeshMassCalculator::Z};

} // namespace

TEST(MeshMassCalculator, BoxesMatchClosedForms)
{
    struct Case {
        Triple lo, size;
    };
    for (const Case& c :
        {Case {{0, 0, 0}, {1, 1, 1}}, Case {{1, -2, 0.5}, {2, 0.5, 3}}, Case {{-4, 3, -1}, {1, 4, 2}}}) {
        for (double sign : {1.0, -1.0}) {
            auto mesh = box(c.lo, c.size);
            if (sign < 0)
                reverseTriangles(*mesh);
            const MeshMassCalculator calc(MeshList {mesh});
            const double volume = c.size[0] * c.size[1] * c.size[2];
            Triple first, second;
            for (int k = 0; k < 3; ++k) {
                const double a = c.lo[k], b = c.lo[k] + c.size[k];
                // The box's cross-section, volume / size, times the integral of x and then of x
                // squared from a to b. For lo 1, size 2 and volume 3 the cross-section is 1.5,
                // which gives 1.5 * (9 - 1) / 2 = 6 and 1.5 * (27 - 1) / 3 = 13.
                first[k] = volume / c.size[k] * (b * b - a * a) / 2.0;
                second[k] = volume / c.size[k] * (b * b * b - a * a * a) / 3.0;
            }
            const double area = 2.0 * (c.size[0] * c.size[1] + c.size[1] * c.size[2] + c.size[0] * c.size[2]);
            EXPECT_NEAR(calc.calculateArea(), area, 1e-5 * area);
            EXPECT_NEAR(calc.calculateVolume(), sign * volume, 1e-6 * volume);
            double x, y, z;
            calc.calculateCentroid(x, y, z);
            const Triple centroid {x, y, z};
            // The axis argument must not affect the result: all three choices are held to the same
            // expected moments.
            for (MeshMassCalculator::Axis axis : axes) {
                Triple m1, m2;
                calc.calculateFirstMom(m1[0], m1[1], m1[2], axis);
                calc.calculateSecondMom(m2[0], m2[1], m2[2], axis);
                for (int k = 0; k < 3; ++k) {
                    // The added 1 keeps the tolerance above zero when the moment vanishes, as it
                    // does in z for the third box, which spans -1 to 1.
                    EXPECT_NEAR(m1[k], sign * first[k], 1e-5 * (1 + std::fabs(first[k]))) << "axis " << axis;
                    EXPECT_NEAR(m2[k], sign * second[k], 1e-5 * (1 + std::fabs(second[k]))) << "axis " << axis;
                }
            }
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(centroid[k], c.lo[k] + c.size[k] / 2, 1e-6);
        }
    }
}

TEST(MeshMassCalculator, SphereVolumeAndSecondMoment)
{
    const double r = 2.0;
    const MeshMassCalculator calc(MeshList {kpTest::sphere(400, 200, r)});
    const double volume = 4.0 / 3.0 * std::numbers::pi * r * r * r;
    // The mesh is faceted, so it only approximates the sphere's volume of about 33.51; hence the
    // wider tolerance than for boxes.
    EXPECT_NEAR(calc.calculateVolume(), volume, 1e-3 * volume);
    double xx, yy, zz;
    calc.calculateSecondMom(xx, yy, zz, MeshMassCalculator::Y);
    const double second = 4.0 / 15.0 * std::numbers::pi * std::pow(r, 5);
    for (double m : {xx, yy, zz})
        EXPECT_NEAR(m, second, 2e-3 * second);
}

TEST(MeshMassCalculator, SeveralMeshesAddUpButTheCentroidAveragesThem)
{
    const MeshMassCalculator calc(MeshList {box({0, 0, 0}, {1, 1, 1}), box({3, 0, 0}, {2, 2, 2})});
    // The cubes have volumes 1 and 8 and areas 6 and 24.
    EXPECT_NEAR(calc.calculateVolume(), 9.0, 1e-5);
    EXPECT_NEAR(calc.calculateArea(), 30.0, 1e-4);
    double mx, my, mz;
    calc.calculateFirstMom(mx, my, mz, MeshMassCalculator::Z);
    // Each volume times its centre: 1 * 0.5 + 8 * 4 = 32.5 in x.
    EXPECT_NEAR(mx, 0.5 + 8 * 4.0, 1e-4);
    EXPECT_NEAR(my, 0.5 + 8 * 1.0, 1e-4);
    double x, y, z;
    calc.calculateCentroid(x, y, z);
    // The centroid is the plain mean of the two centres, 2.25 in x. Weighting by volume would give
    // 32.5 / 9, about 3.61, so it cannot be derived from the summed moment and volume.
    EXPECT_NEAR(x, (0.5 + 4.0) / 2, 1e-6);
    EXPECT_NEAR(y, (0.5 + 1.0) / 2, 1e-6);
    EXPECT_NEAR(z, (0.5 + 1.0) / 2, 1e-6);

    const MeshMassCalculator copy(calc);
    EXPECT_EQ(copy.calculateVolume(), calc.calculateVolume());
}

TEST(MeshMassCalculator, NothingToMeasure)
{
    const MeshMassCalculator empty(MeshList {});
    const MeshMassCalculator noTriangles(MeshList {kp::Reference<CompactMesh>(new CompactMesh(4))});
    for (const MeshMassCalculator* calc : {&empty, &noTriangles}) {
        EXPECT_EQ(calc->calculateArea(), 0.0);
        EXPECT_EQ(calc->calculateVolume(), 0.0);
        double x, y, z;
        calc->calculateCentroid(x, y, z);
        // With no volume the centroid is NaN, not zero, and NaN never equals itself, so isnan is
        // needed.
        EXPECT_TRUE(std::isnan(x) && std::isnan(y) && std::isnan(z));
        // Starting from 1 shows that the zeros are really written.
        double a = 1, b = 1, c = 1;
        calc->calculateSecondMom(a, b, c, MeshMassCalculator::X);
        EXPECT_EQ(Triple({a, b, c}), Triple({0, 0, 0}));
    }

    const MeshMassCalculator cube(MeshList {kpTest::cube()});
    double a = 1, b = 1, c = 1;
    // An axis outside X, Y and Z sets the outputs to zero rather than leaving them as they were.
    cube.calculateFirstMom(a, b, c, static_cast<MeshMassCalculator::Axis>(3));
    EXPECT_EQ(Triple({a, b, c}), Triple({0, 0, 0}));
    cube.calculateSecondMom(a, b, c, static_cast<MeshMassCalculator::Axis>(-1));
    EXPECT_EQ(Triple({a, b, c}), Triple({0, 0, 0}));
}
