#pragma once

#include <kp/Reference.h>
#include <kp/Vector.h>
#include <kpMesh/MeshSubset.h>
#include <kpMesh/MeshTypes.h>

#include <algorithm>

namespace kpGeom {

/// The subset of the listed triangles, in list order, and of their corners in ascending order, each once.
/// `corners` is working space, kept by the caller across calls so that it is allocated once. n log n in the list.
inline kp::Reference<MeshSubset> subsetOfTriangles(
    const MeshTriangle* meshTriangles, const kp::vector<int>& triangles, kp::vector<int>& corners)
{
    corners.clear();
    for (int t : triangles)
        corners.insert(corners.end(), std::begin(meshTriangles[t].v), std::end(meshTriangles[t].v));
    std::sort(corners.begin(), corners.end());
    corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
    return kp::Reference<MeshSubset>(
        new MeshSubset(corners.size(), corners.data(), triangles.size(), triangles.data()));
}

} // namespace kpGeom
