/*
 * Tests points, meshes and convex polygons against a view volume in homogeneous coordinates, and
 * cuts triangles to it. Points go through a projection matrix and get an outcode, where 0 means
 * inside and shared bits mean that they lie beyond a common plane. TriangleAlgorithm projects into
 * vertices_, skips triangles whose three outcodes share a bit, clips the others with clipTriangle
 * and hands the pieces to func_ as a fan. Without func_ it stops at the first visible hit. The
 * callback's return value lands in goOn_, which ends both the fan and the loop over triangles.
 */
#include <kpGeom/analysis/ViewClip.h>

#include <stdexcept>

namespace kpGeom {

namespace Clip {

namespace {

template <class T, class M> Vertex project(const T* xyz, const kpLinear::ProjMatrixT<M>& m)
{
    // The point is a row vector multiplied from the left, and the result is not divided by W, so
    // clipping can work on points whose W is zero or negative.
    const kpLinear::HPoint p = kpLinear::HPoint(double(xyz[0]), double(xyz[1]), double(xyz[2]), 1.0) * m;
    return {p.x, p.y, p.z, p.w, outcode(p.x, p.y, p.z, p.w)};
}

// ANDs the outcodes, starting from all ones. Codes 1 and 3 leave 1, so every point is beyond one
// plane: Rejected. Codes 1 and 2 leave 0, so the shape may still cross the view: Straddling.
template <class T, class M> Result classify(const T* xyz, int count, const kpLinear::ProjMatrixT<M>& m)
{
    if (count <= 0)
        return Rejected;
    int common = ~0;
    for (int i = 0; i < count; ++i) {
        // Widened before the multiplication: 3 * i would overflow an int from i = 715,827,883 on.
        const int code = project(xyz + 3 * static_cast<std::ptrdiff_t>(i), m).outcode;
        if (code == 0)
            return Visible;
        common &= code;
    }
    return common != 0 ? Rejected : Straddling;
}

// Classifies as classify does but keeps the projected vertices. With stopAtVisible, out comes back
// empty on Visible; otherwise a positive count leaves one entry per input point, also when
// Rejected.
template <class T, class M>
Result projectAll(
    const T* xyz, int count, const kpLinear::ProjMatrixT<M>& m, kp::vector<Vertex>& out, bool stopAtVisible)
{
    if (count <= 0) {
        out.clear();
        return Rejected;
    }
    out.resize(count);
    int common = ~0;
    bool anyInside = false;
    for (int i = 0; i < count; ++i) {
        out[i] = project(xyz + 3 * static_cast<std::ptrdiff_t>(i), m);
        if (out[i].outcode == 0) {
            if (stopAtVisible) {
                out.clear();
                return Visible;
            }
            anyInside = true;
        }
        common &= out[i].outcode;
    }
    if (anyInside)
        return Visible;
    return common != 0 ? Rejected : Straddling;
}

// The callers step three floats per vertex from this address, so the vertices must be packed x, y,
// z. An empty mesh gives null, which is never read because a count of 0 returns first.
const float* positionsOf(const PointMesh& mesh)
{
    return mesh.getNumVertices() > 0 ? &mesh.getVertices()->x : nullptr;
}

// Leaves out untouched when the point is outside.
template <class T, class M> bool projectOne(const T* xyz, const kpLinear::ProjMatrixT<M>& m, kpLinear::HPoint& out)
{
    const Vertex v = project(xyz, m);
    if (v.outcode != 0)
        return false;
    out = v.asHPoint();
    return true;
}

} // namespace

Result clipVertices(const PointMesh& mesh, const kpLinear::ProjMatrixFlt& m)
{
    return classify(positionsOf(mesh), mesh.getNumVertices(), m);
}
Result clipVertices(const float* xyz, int count, const kpLinear::ProjMatrixFlt& m)
{
    return classify(xyz, count, m);
}
Result clipVertices(const double* xyz, int count, const kpLinear::ProjMatrix& m)
{
    return classify(xyz, count, m);
}

Result projectVertices(
    const PointMesh& mesh, const kpLinear::ProjMatrixFlt& m, kp::vector<Vertex>& out, bool stopAtVisible)
{
    return projectAll(positionsOf(mesh), mesh.getNumVertices(), m, out, stopAtVisible);
}
Result projectVertices(
    const float* xyz, int count, const kpLinear::ProjMatrixFlt& m, kp::vector<Vertex>& out, bool stopAtVisible)
{
    return projectAll(xyz, count, m, out, stopAtVisible);
}
Result projectVertices(
    const double* xyz, int count, const kpLinear::ProjMatrix& m, kp::vector<Vertex>& out, bool stopAtVisible)
{
    return projectAll(xyz, count, m, out, stopAtVisible);
}

bool evaluatePoint(const float* xyz, const kpLinear::ProjMatrixFlt& m)
{
    return project(xyz, m).outcode == 0;
}
bool evaluatePoint(const double* xyz, const kpLinear::ProjMatrix& m)
{
    return project(xyz, m).outcode == 0;
}

bool projectPoint(const float* xyz, const kpLinear::ProjMatrixFlt& m, kpLinear::HPoint& out)
{
    return projectOne(xyz, m, out);
}
bool projectPoint(const double* xyz, const kpLinear::ProjMatrix& m, kpLinear::HPoint& out)
{
    return projectOne(xyz, m, out);
}

} // namespace Clip

namespace {

// One plane of the box: inside where sign·v[axis] - bound·W <= 0.
struct ClipPlane {
    int axis;
    double sign;
    double bound;

    // Multiplying the bound by W avoids a division. With xMin = -1, x = -3 and W = 2, the first
    // plane gives 3 - 2 = 1, which is outside.
    double distance(const ClipVert& v) const { return sign * v[axis] - bound * v[3]; }
};

// One Sutherland-Hodgman step. Vertices that would overflow the output are dropped: only a polygon outside
// the contract (not convex, or more than 4 vertices) can produce them.
void clipAgainst(const ClipPolygon& in, const ClipPlane& plane, ClipPolygon& out)
{
    out.count = 0;
    out.mask = in.mask;
    const auto append = [&out](const ClipVert& v) {
        if (out.count < ClipPolygon::maxVertices)
            out.vertices[out.count++] = v;
    };
    // Starts with the edge from the last vertex to the first, so in must hold at least one vertex.
    // It must also be a different object from out, whose count is reset first.
    const ClipVert* prev = &in.vertices[in.count - 1];
    double prevDistance = plane.distance(*prev);
    for (int i = 0; i < in.count; ++i) {
        const ClipVert& cur = in.vertices[i];
        const double curDistance = plane.distance(cur);
        if ((prevDistance <= 0) != (curDistance <= 0)) {
            // One distance is positive and the other is not, so the divisor can't be zero.
            // Distances -1 and 3 give t = -1 / -4 = 0.25, a quarter of the way from prev.
            const double t = prevDistance / (prevDistance - curDistance);
            ClipVert crossing;
            for (int e = 0; e < 16; ++e)
                if (in.mask & (1u << e))
                    crossing[e] = (*prev)[e] + (cur[e] - (*prev)[e]) * t;
            append(crossing);
        }
        if (curDistance <= 0)
            append(cur);
        prev = &cur;
        prevDistance = curDistance;
    }
}

} // namespace

// Clips in place. Inside leaves the polygon as it was, also when it is empty; Outside sets its
// count to 0; Clipped replaces its vertices.
IntersectionResult clipTriangle(ClipPolygon& polygon, const ClipBox& box)
{
    if (polygon.count > ClipPolygon::maxVertices)
        throw std::invalid_argument("clipTriangle: more vertices than a polygon holds");
    const int n = polygon.count;
    if (n < 1)
        return IntersectionInside;

    const ClipPlane planes[6] = {
        {0, -1, -box.xMin},
        {0, 1, box.xMax},
        {1, -1, -box.yMin},
        {1, 1, box.yMax},
        {2, -1, -box.zMin},
        {2, 1, box.zMax},
    };
    int outside[6] = {};
    bool anyOutside = false;
    for (int p = 0; p < 6; ++p) {
        for (int i = 0; i < n; ++i)
            if (planes[p].distance(polygon.vertices[i]) > 0)
                ++outside[p];
        if (outside[p] == n) {
            polygon.count = 0;
            return IntersectionOutside;
        }
        anyOutside = anyOutside || outside[p] > 0;
    }
    if (!anyOutside)
        return IntersectionInside;

    ClipPolygon scratch;
    ClipPolygon* current = &polygon;
    ClipPolygon* other = &scratch;
    for (int p = 0; p < 6; ++p) {
        // Clipping only adds points between existing vertices, so a plane that had no original
        // vertex outside needs no pass later either.
        if (outside[p] == 0)
            continue;
        clipAgainst(*current, planes[p], *other);
        std::swap(current, other);
        // Reached by a polygon that misses the box near a corner or edge without being wholly
        // beyond any single plane.
        if (current->count == 0) {
            polygon.count = 0;
            return IntersectionOutside;
        }
    }
    // The buffers swap after each pass, so an odd number of passes leaves the result in scratch.
    if (current != &polygon)
        polygon = *current;
    return IntersectionClipped;
}

namespace Clip {

namespace {
// Bits 0 to 3 select x, y, z and W. Together with bits 7 and 8 for the UVs the mask is 15 + 384 =
// 399.
constexpr std::uint32_t positionMask = 15;
constexpr int uEntry = 7;
constexpr int vEntry = 8;
constexpr std::uint32_t uvMask = (1u << uEntry) | (1u << vEntry);
} // namespace

// Takes the winding from the sign of a cross product: (0,0), (1,0), (0,1) gives 1,
// counterclockwise with y up. A degenerate triangle gives 0 and counts as counterclockwise.
// evaluateTriangle reads culled_ afterwards.
bool TriangleAlgorithm::cullFace(const kpLinear::PointFlt& a, const kpLinear::PointFlt& b, const kpLinear::PointFlt& c)
{
    const float c2 = (a.y - b.y) * (c.x - b.x) + (a.x - b.x) * (b.y - c.y);
    const bool clockwise = c2 < 0;
    frontFacing_ = clockwise == clockwiseFront_;
    culled_ = (cullFront_ && frontFacing_) || (cullBack_ && !frontFacing_);
    return culled_;
}

bool TriangleAlgorithm::evaluateMesh(const CompactMesh& mesh, const kpLinear::ProjMatrixFlt& m)
{
    if (mesh.getNumVertices() < 3)
        return false;
    const BitVector* selection = selectedOnly_ ? &mesh.getSelectedTriangles() : nullptr;
    // A vertex in view proves nothing about the selected triangles, so a filtered evaluation projects all.
    const bool quickAnswer = func_ == nullptr && selection == nullptr;
    const Result r = projectVertices(mesh, m, vertices_, quickAnswer);
    if (r == Rejected)
        return false;
    // Must return here, because the early stop has emptied vertices_.
    if (quickAnswer && r == Visible)
        return true;

    meshUVs_ = mesh.getUVs();
    mask_ = meshUVs_ != nullptr ? positionMask | uvMask : positionMask;
    goOn_ = true;
    triangle_ = 0;
    const int numTriangles = mesh.getNumTriangles();
    const MeshTriangle* triangles = mesh.getTriangles();
    bool visible = false;
    for (; goOn_ && triangle_ < numTriangles; ++triangle_) {
        // Triangles past the end of the selection bits count as unselected.
        if (selection != nullptr && !(triangle_ < selection->size() && selection->test(triangle_)))
            continue;
        const MeshTriangle& t = triangles[triangle_];
        // The call stands left of the || so that it still runs, and reports, after an earlier
        // triangle was visible.
        visible = evaluateTriangle(t[0], t[1], t[2]) || visible;
        if (visible && func_ == nullptr)
            break;
    }
    return visible;
}

// Splits the polygon into a fan around corner 0: five corners give (0,1,2), (0,2,3) and (0,3,4).
// This covers the shape exactly only if it is convex.
bool TriangleAlgorithm::evaluateConvexPolygon(const double* xyz, int count, const kpLinear::ProjMatrix& m)
{
    if (count < 3)
        return false;
    const Result r = projectVertices(xyz, count, m, vertices_, func_ == nullptr);
    if (r == Rejected)
        return false;
    if (func_ == nullptr && r == Visible)
        return true;
    meshUVs_ = nullptr;
    mask_ = positionMask;
    goOn_ = true;
    bool visible = false;
    for (int k = 2; goOn_ && k < count; ++k) {
        visible = evaluateTriangle(0, k - 1, k) || visible;
        if (visible && func_ == nullptr)
            break;
    }
    return visible;
}

// The indices refer to vertices_, and to meshUVs_ when that is set, so the caller must have
// projected the vertices and set mask_ first.
bool TriangleAlgorithm::evaluateTriangle(int i, int j, int k)
{
    const int corners[3] = {i, j, k};
    if ((vertices_[i].outcode & vertices_[j].outcode & vertices_[k].outcode) != 0)
        return false;
    ClipPolygon polygon;
    polygon.count = 3;
    polygon.mask = mask_;
    for (int c = 0; c < 3; ++c) {
        const Vertex& v = vertices_[corners[c]];
        ClipVert& out = polygon.vertices[c];
        out[0] = v.x;
        out[1] = v.y;
        out[2] = v.z;
        out[3] = v.w;
        if (meshUVs_ != nullptr) {
            out[uEntry] = double(meshUVs_[corners[c]].u);
            out[vEntry] = double(meshUVs_[corners[c]].v);
        }
    }
    if (clipTriangle(polygon, ClipBox()) == IntersectionOutside)
        return false;
    if (func_ != nullptr)
        reportFan(polygon);
    return !culled_;
}

void TriangleAlgorithm::reportFan(const ClipPolygon& polygon)
{
    const auto position = [](const ClipVert& v) { return kpLinear::HPoint(v[0], v[1], v[2], v[3]); };
    const auto uvOf = [](const ClipVert& v) { return MeshUV {float(v[uEntry]), float(v[vEntry])}; };
    const bool withUVs = meshUVs_ != nullptr;
    const kpLinear::HPoint p0 = position(polygon.vertices[0]);
    if (withUVs)
        uvs_[0] = uvOf(polygon.vertices[0]);
    // A clipped polygon of four vertices makes two calls. uvs_ is filled before each call to match
    // the corners passed, and uvs_[0] stays the same throughout the fan.
    for (int m = 2; goOn_ && m < polygon.count; ++m) {
        if (withUVs) {
            uvs_[1] = uvOf(polygon.vertices[m - 1]);
            uvs_[2] = uvOf(polygon.vertices[m]);
        }
        goOn_ = func_(data_, p0, position(polygon.vertices[m - 1]), position(polygon.vertices[m]));
    }
}

} // namespace Clip

} // namespace kpGeom
