// Checks the texture layout of a flattened mesh by brute force: every UV triangle must run the way its triangle is
// wound, and no two may overlap (touching along an edge or at a corner is allowed). Prints both counts; exits with
// 1 unless both are zero.
//
//     LayoutCheck flattened.obj

#include <kpGeom/io/ObjStreamReader.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

using namespace kpGeom;

namespace {

using Corner = std::array<double, 2>;
using UvTriangle = std::array<Corner, 3>;

double cross(const Corner& o, const Corner& a, const Corner& b)
{
    return (a[0] - o[0]) * (b[1] - o[1]) - (a[1] - o[1]) * (b[0] - o[0]);
}

// Whether an edge of `a` has all of `b` on or beyond its line: then the two do not overlap. `a` runs
// counter-clockwise; `gap` is how far into `a` the other may reach and still count as touching.
bool edgeSeparates(const UvTriangle& a, const UvTriangle& b, double gap)
{
    for (int k = 0; k < 3; ++k) {
        const Corner& p = a[k];
        const Corner& q = a[(k + 1) % 3];
        bool allOutside = true;
        for (const Corner& c : b)
            allOutside = allOutside && cross(p, q, c) <= gap;
        if (allOutside)
            return true;
    }
    return false;
}

// Two triangles of the plane overlap unless an edge of one separates them.
bool overlap(const UvTriangle& a, const UvTriangle& b)
{
    // A tolerance in the area unit of the layout, whose longer side is 1: the files hold six decimals.
    constexpr double touching = 1e-9;
    return !edgeSeparates(a, b, touching) && !edgeSeparates(b, a, touching);
}

} // namespace

int main(int argc, char** argv)
{
    CompactMesh mesh;
    if (argc != 2 || !meshReadObj(mesh, argv[1], true, ObjFileUnitsType::Centimeters) || !mesh.getUVs()) {
        std::fprintf(stderr, "usage: LayoutCheck flattened.obj (a mesh of triangles with texture coordinates)\n");
        return 2;
    }
    const MeshUV* uvs = mesh.getUVs();
    std::vector<UvTriangle> laidOut;
    int turnedOver = 0;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        UvTriangle uv;
        for (int k = 0; k < 3; ++k)
            uv[k] = {uvs[mesh.getTriangles()[t][k]].u, uvs[mesh.getTriangles()[t][k]].v};
        if (cross(uv[0], uv[1], uv[2]) > 0)
            laidOut.push_back(uv);
        else
            ++turnedOver;
    }
    int overlapping = 0;
    for (std::size_t i = 0; i < laidOut.size(); ++i)
        for (std::size_t j = i + 1; j < laidOut.size(); ++j)
            overlapping += overlap(laidOut[i], laidOut[j]);
    std::printf("layout: %d of %d UV triangles turned over, %d pairs overlap\n", turnedOver, mesh.getNumTriangles(),
        overlapping);
    return turnedOver == 0 && overlapping == 0 ? 0 : 1;
}
