#include <kpGeom/core/TopoMeshNeighbourhood.h>
#include <kpGeom/surface/CatmullClark.h>

#include <cassert>
#include <cmath>
#include <numbers>

namespace kpGeom {

namespace {

// The area vector of a face: the sum of the cross products of its fan from the first corner.
kpLinear::Vector areaVector(TopoMeshFace f)
{
    const kpLinear::Point& apex = f.edge().vertex().point();
    kpLinear::Vector sum {0, 0, 0};
    for (const TopoMeshEdge e : f.edges())
        sum += kpLinear::cross(e.vertex().point() - apex, e.endVertex().point() - apex);
    return sum;
}

// The mean of the unit normals of the faces around a vertex, for where the tangent masks give no direction.
kpLinear::Normal meanFaceNormal(const kp::vector<TopoMeshEntity>& fan)
{
    kpLinear::Vector sum {0, 0, 0};
    kpLinear::Normal any;
    for (int i = 1; i < fan.size(); i += 2) {
        const TopoMeshFace face = fan[i].face();
        assert(face); // every half-edge of a fan has its face
        const kpLinear::Normal n(areaVector(face));
        sum += kpLinear::Vector(n);
        if (!any.isValid())
            any = n;
    }
    const kpLinear::Normal mean(sum);
    return mean.isValid() ? mean : any;
}

} // namespace

void computeSubdivMeshNormals(const TopoMesh& mesh, kp::map<TopoMeshVertex, kpLinear::Normal>& normals)
{
    normals.clear();
    kp::vector<TopoMeshEntity> fan;
    for (const TopoMeshVertex v : mesh.vertices()) {
        getAdjacentEntities(v, fan);
        // The walk gives (half-edge, face) pairs; counted from it, so that an odd fan cannot index past them.
        const int n = fan.size() / 2;
        if (n == 0)
            continue;
        kpLinear::Normal normal;
        // With one or two faces on a boundary both tangents are parallel, so their cross product has no direction.
        if (!(v.onBoundary() && n <= 2)) {
            const double step = 2.0 * std::numbers::pi / n;
            const double cosStep = std::cos(step);
            const double a = 1.0 + cosStep + std::cos(std::numbers::pi / n) * std::sqrt(2.0 * (9.0 + cosStep));
            // Spoke i, the i-th outgoing half-edge, modulo n.
            const auto spoke = [&](int i) {
                const TopoMeshEdge e = fan[2 * (i % n)].edge();
                assert(e);
                return e;
            };
            const auto u = [&](int i) { return kpLinear::Vector(spoke(i).endVertex().point()); };
            const auto f = [&](int i) { return kpLinear::Vector(spoke(i).next().endVertex().point()); };
            const auto c = [&](int i) { return std::cos(step * (i % n)); };
            kpLinear::Vector t1 {0, 0, 0};
            kpLinear::Vector t2 {0, 0, 0};
            for (int i = 0; i < n; ++i) {
                t1 += c(i) * u(i);
                t2 += c(i) * u(i + 1);
            }
            t1 = a * t1;
            t2 = a * t2;
            for (int i = 0; i < n; ++i) {
                t1 += (c(i) + c(i + 1)) * f(i);
                t2 += (c(i) + c(i + 1)) * f(i + 1);
            }
            normal = kpLinear::Normal(kpLinear::cross(t1, t2));
        }
        if (!normal.isValid())
            normal = meanFaceNormal(fan);
        if (normal.isValid())
            normals.insert({v, normal});
    }
}

} // namespace kpGeom
