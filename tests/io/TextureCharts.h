#pragma once

// Checks of the texture charts that the OBJ subset reader makes.

#include <kp/List.h>
#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpLinear/Point.h>
#include <kpMesh/CompactMesh.h>
#include <kpMesh/MeshSubset.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace kpTest {

/// The texture coordinate that the file gives corner j of triangle t.
using CornerTexture = std::function<kpLinear::Point2Flt(int t, int j)>;

/// Every triangle of the mesh lies in exactly one subset, and every corner of it finds, through its subset's sorted
/// vertex list and texture list, the texture coordinate that the file gives it.
inline void expectCornersKeepTheirTextures(const kpGeom::CompactMesh& mesh,
    const kp::list<kp::Reference<kpGeom::MeshSubset>>& subsets,
    const kp::vector<kp::vector<kpLinear::Point2Flt>>& textures, const CornerTexture& expected)
{
    ASSERT_EQ(int(subsets.size()), textures.size());
    std::vector<int> uses(mesh.getNumTriangles(), 0);
    int k = 0;
    int wrong = 0;
    for (const auto& subset : subsets) {
        const auto& vertices = subset->vertices();
        const auto& coords = textures[k++];
        ASSERT_TRUE(std::is_sorted(vertices.begin(), vertices.end()));
        ASSERT_EQ(coords.size(), vertices.size());
        for (const int t : subset->triangles()) {
            ++uses[t];
            for (int j = 0; j < 3; ++j) {
                const int v = mesh.getTriangles()[t][j];
                const auto [first, last] = std::equal_range(vertices.begin(), vertices.end(), v);
                ASSERT_NE(first, last) << "triangle " << t << " corner " << j;
                bool found = false;
                for (auto i = first - vertices.begin(); i < last - vertices.begin(); ++i)
                    found = found || coords[int(i)] == expected(t, j);
                wrong += found ? 0 : 1;
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(std::all_of(uses.begin(), uses.end(), [](int n) { return n == 1; }));
}

} // namespace kpTest
