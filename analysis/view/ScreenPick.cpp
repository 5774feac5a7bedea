/*
 * Picks the nearest triangle a ray hits, considering only triangles whose projection is not wholly
 * beyond one side of a screen window. A first pass projects the vertices and stores side flags; a
 * second reads those flags to skip triangles and intersects the rest with the ray. Both run as
 * threaded algorithms with one result slot per thread, merged in finalize, so the first pass must
 * finish before the second begins. The public overloads adapt meshes, raw arrays and short strips
 * to this scheme, and one of them handles many rays in a single sweep. A separate function
 * projects vertices to 2D.
 */
#include <kpGeom/analysis/ScreenPick.h>

#include <kpGeom/core/TriangleIterators.h>
#include <kpGeom/kernel/Ray.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/Diagnostics.h>
#include <kpOS/StopWatch.h>
#include <kpUtil/ThreadPool.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace kpGeom {

namespace {

constexpr int sharedPoolThreshold = 10000;
// Starting distance that a real hit undercuts; it is also the distance callers receive when
// nothing is hit.
constexpr double noHit = std::numeric_limits<double>::max();

// Side flags of a vertex against the window: at most one bit of each pair.
constexpr std::uint8_t leftOfWindow = 1;
constexpr std::uint8_t rightOfWindow = 2;
constexpr std::uint8_t belowWindow = 4;
constexpr std::uint8_t aboveWindow = 8;
constexpr std::uint8_t xSides = leftOfWindow | rightOfWindow;
constexpr std::uint8_t ySides = belowWindow | aboveWindow;

// Small inputs stay on a single thread. The choice is made per pass, so vertices and triangles of
// one pick may run on different pools.
kpUtil::ThreadPool& poolFor(int n)
{
    return n >= sharedPoolThreshold ? kpUtil::ThreadPool::get() : kpUtil::ThreadPool::getSingleThreadedPool();
}

// Bounds are inclusive, and they must be in the units the projection matrix produces: pixels for a
// window around a point, -1 to 1 for the unit window.
struct Window {
    float xMin, xMax, yMin, yMax;

    // The sums in 64 bits: a radius near the int limits must not overflow.
    static Window around(int x, int y, int radius)
    {
        const auto at = [](int centre, std::int64_t offset) { return float(centre + offset); };
        return {at(x, -std::int64_t(radius)), at(x, radius), at(y, -std::int64_t(radius)), at(y, radius)};
    }
};

// A view of positions owned by the caller. The stride counts floats, not bytes, so packed xyz data
// has stride 3.
struct Vertices {
    const float* xyz;
    int count;
    int stride;

    // The product is formed in pointer width, because index times stride can exceed an int on
    // large meshes.
    const float* operator[](int i) const { return xyz + static_cast<std::ptrdiff_t>(stride) * i; }
};

// Places every vertex against the window; `allOutside` tells whether all lie beyond one common side.
class ProjectToScreen : public kpUtil::ThreadedAlg {
public:
    ProjectToScreen(const kpLinear::ProjMatrix& m, Vertices vertices, Window window)
        : m_(m), vertices_(vertices), window_(window), flags_(vertices.count)
    {
    }

    // All bits set is the neutral value for the AND in finalize, so a slot that no thread fills
    // changes nothing. With no vertices at all the result stays "all outside", and the pick ends
    // as a miss.
    void initialize(int numThreads) override { common_.assign(std::max(numThreads, 1), 0xff); }

    // Each thread writes only the flags of its own index range and its own slot in `common_`, so
    // no locking is needed.
    void compute(int thread, int numThreads) override
    {
        const int end = getBeginIndex(thread + 1, numThreads, vertices_.count);
        std::uint8_t common = 0xff;
        for (int i = getBeginIndex(thread, numThreads, vertices_.count); i < end; ++i) {
            flags_[i] = sidesOf(vertices_[i]);
            // Only sides shared by every vertex survive. Left and below (5) with left and above
            // (9) leaves 1, all to the left; 5 with right and above (10) leaves 0, since the shape
            // may cross the window.
            common &= flags_[i];
        }
        common_[thread] = common;
    }

    void finalize() override
    {
        std::uint8_t common = 0xff;
        for (std::uint8_t c : common_)
            common &= c;
        allOutside_ = common != 0;
    }

    bool allOutside() const { return allOutside_; }
    const std::vector<std::uint8_t>& flags() const { return flags_; }

private:
    // Multiplies the point as a row vector, with the translation in row 3 of the matrix, and
    // computes w first because it decides whether x and y mean anything. A result of 0 keeps every
    // triangle using this vertex in the running.
    std::uint8_t sidesOf(const float* p) const
    {
        const double x = p[0], y = p[1], z = p[2];
        const double w = x * m_(0, 3) + y * m_(1, 3) + z * m_(2, 3) + m_(3, 3);
        // At or behind the eye the division mirrors the point: it has no side.
        if (!(w > 0))
            return 0;
        const double sx = (x * m_(0, 0) + y * m_(1, 0) + z * m_(2, 0) + m_(3, 0)) * (1 / w);
        const double sy = (x * m_(0, 1) + y * m_(1, 1) + z * m_(2, 1) + m_(3, 1)) * (1 / w);
        std::uint8_t sides = 0;
        if (sx < window_.xMin)
            sides |= leftOfWindow;
        else if (sx > window_.xMax)
            sides |= rightOfWindow;
        if (sy < window_.yMin)
            sides |= belowWindow;
        else if (sy > window_.yMax)
            sides |= aboveWindow;
        return sides;
    }

    kpLinear::ProjMatrix m_;
    Vertices vertices_;
    Window window_;
    std::vector<std::uint8_t> flags_;
    std::vector<std::uint8_t> common_;
    bool allOutside_ = true;
};

// A pick ray in either form: t, u, v of a hit on a triangle.
class PickRay {
public:
    // The direction is used as given, and the origin is narrowed to float for the single-precision
    // intersection.
    explicit PickRay(const kpLinear::Line& line) : singlePrecision_(true)
    {
        const kpLinear::Vector d = line.direction;
        direction_[0] = d.x;
        direction_[1] = d.y;
        direction_[2] = d.z;
        for (int i = 0; i < 3; ++i)
            originFlt_[i] = float(line.origin[i]);
        usable_ = line.direction.isValid();
    }
    // Keeps both the second point of the line, for the hit test, and the unit direction, for the
    // coordinates. A direction that cannot be normalized leaves the ray unusable, which callers
    // check before calling hit.
    explicit PickRay(const kpLinear::ParamLine& line) : singlePrecision_(false)
    {
        const kpLinear::Normal unit(line.direction);
        usable_ = unit.isValid();
        for (int i = 0; i < 3; ++i) {
            origin_[i] = line.origin[i];
            end_[i] = line.origin[i] + line.direction[i];
            direction_[i] = unit.vector()[i];
        }
    }

    bool usable() const { return usable_; }

    // Callers may read t, u and v only when this returns true. The double form first decides
    // whether there is a hit and computes the coordinates afterwards.
    bool hit(const float* a, const float* b, const float* c, double& t, double& u, double& v) const
    {
        if (singlePrecision_)
            return intersectRayTriangle(direction_, originFlt_, a, b, c, t, u, v);
        if (!checkRayTriangle(origin_, end_, a, b, c))
            return false;
        rayTriangleCoord(origin_, direction_, a, b, c, t, u, v);
        return true;
    }

private:
    bool singlePrecision_;
    bool usable_ = false;
    float originFlt_[3] = {};
    double origin_[3] = {};
    double end_[3] = {};
    double direction_[3] = {};
};

// A default object means "no hit": its coordinate has triangle -1, which finalize relies on.
struct BestHit {
    double distance = noHit;
    MeshCoord coord;

    // Keeps the hit when it is nearer; triangles come in ascending index, so an equal one never replaces.
    void offer(double t, double u, double v, int triangle)
    {
        // Hits behind the origin or closer than the tolerance are dropped. A NaN distance fails
        // the comparisons and is dropped too.
        if (t < distance && t >= kpLinear::epsilonTol) {
            distance = t;
            // u and v weigh the second and third corner and the first takes the rest: u 0.25 and v
            // 0.5 give (0.25, 0.25, 0.5).
            coord = MeshCoord(triangle, 1 - u - v, u, v);
        }
    }
};

// Whether the triangle can be hit at all: not index-degenerate, and not entirely beyond one window side.
bool worthTesting(int i0, int i1, int i2, const std::vector<std::uint8_t>& flags)
{
    if (i0 == i1 || i1 == i2)
        return false;
    // A conservative test: flags 1, 5 and 9 share the left bit and are rejected, while 1, 4 and 2
    // share nothing and go to the ray test, even if the triangle misses the window.
    const std::uint8_t common = flags[i0] & flags[i1] & flags[i2];
    return (common & (xSides | ySides)) == 0;
}

// Cursor, flags and ray are held by reference, so they must outlive the run.
template <class Iterator> class ClickIntersect : public kpUtil::ThreadedAlg {
public:
    ClickIntersect(
        Vertices vertices, const Iterator& cursor, const std::vector<std::uint8_t>& flags, const PickRay& ray)
        : vertices_(vertices), cursor_(cursor), flags_(flags), ray_(ray)
    {
    }

    void initialize(int numThreads) override { best_.assign(std::max(numThreads, 1), BestHit()); }

    void compute(int thread, int numThreads) override
    {
        const int begin = getBeginIndex(thread, numThreads, cursor_.numTri());
        const int end = getBeginIndex(thread + 1, numThreads, cursor_.numTri());
        // More threads than triangles leave some ranges empty; those return before cloning or
        // seeking.
        if (begin == end)
            return;
        // A cursor carries its position, so each thread walks its own clone and the shared one is
        // only read.
        kp::Reference<Iterator> cursor = cursor_.clone();
        cursor->seek(begin);
        BestHit& best = best_[thread];
        for (int t = begin; t < end && cursor->valid(); ++t, cursor->next()) {
            int i0, i1, i2;
            cursor->get(i0, i1, i2);
            if (!worthTesting(i0, i1, i2, flags_))
                continue;
            double distance, u, v;
            if (ray_.hit(vertices_[i0], vertices_[i1], vertices_[i2], distance, u, v))
                best.offer(distance, u, v, t);
        }
    }

    // Slots are visited in thread order, which is also ascending triangle order. With the strict
    // comparison, the lowest triangle index wins a tie, whatever the number of threads.
    void finalize() override
    {
        result_ = BestHit();
        for (const BestHit& best : best_)
            if (best.coord.getTriangle() != -1 && best.distance < result_.distance)
                result_ = best;
    }

    const BestHit& result() const { return result_; }

private:
    Vertices vertices_;
    const Iterator& cursor_;
    const std::vector<std::uint8_t>& flags_;
    const PickRay& ray_;
    std::vector<BestHit> best_;
    BestHit result_;
};

// The triangle indices look up the flags directly, so each must be below vertices.count. When
// every vertex is beyond one common side, or the ray is unusable, the triangles are not visited
// and a default BestHit is returned.
template <class Iterator>
BestHit pick(
    Vertices vertices, const Iterator& cursor, const kpLinear::ProjMatrix& m, Window window, const PickRay& ray)
{
    ProjectToScreen projection(m, vertices, window);
    poolFor(vertices.count).run(projection);
    if (projection.allOutside() || !ray.usable())
        return BestHit();
    ClickIntersect<Iterator> intersect(vertices, cursor, projection.flags(), ray);
    poolFor(cursor.numTri()).run(intersect);
    return intersect.result();
}

// The type of the ray selects the PickRay constructor, and with it the single- or double-precision
// intersection. Positions are taken as packed triples.
template <class Ray>
MeshCoord pickIndexed(const float* vertices, int numVertices, const int* triangles, int numTriangles,
    const kpLinear::ProjMatrixFlt& m, Window window, const Ray& ray)
{
    const RawTriIterator cursor(numTriangles, triangles);
    return pick(Vertices {vertices, numVertices, 3}, cursor, kpLinear::ProjMatrix(m), window, PickRay(ray)).coord;
}

// An empty mesh has no first vertex to take an address from, so it yields null. Otherwise the
// address of the first x is read as a run of packed floats, which requires MeshVertex to hold just
// x, y and z.
const float* positionsOf(const CompactMesh& mesh)
{
    return mesh.getNumVertices() > 0 ? &mesh.getVertices()->x : nullptr;
}
const int* indicesOf(const CompactMesh& mesh)
{
    return mesh.getNumTriangles() > 0 ? mesh.getTriangles()->v : nullptr;
}

constexpr Window unitWindow {-1, 1, -1, 1};

} // namespace

MeshCoord meshRayIntersectScreen(const CompactMesh& mesh, const kpLinear::ProjMatrixFlt& m, const kpLinear::Line& ray)
{
    return pickIndexed(
        positionsOf(mesh), mesh.getNumVertices(), indicesOf(mesh), mesh.getNumTriangles(), m, unitWindow, ray);
}
MeshCoord meshRayIntersectScreen(
    const CompactMesh& mesh, const kpLinear::ProjMatrixFlt& m, int x, int y, int radius, const kpLinear::Line& ray)
{
    return pickIndexed(positionsOf(mesh), mesh.getNumVertices(), indicesOf(mesh), mesh.getNumTriangles(), m,
        Window::around(x, y, radius), ray);
}
MeshCoord meshRayIntersectScreen(
    const CompactMesh& mesh, const kpLinear::ProjMatrixFlt& m, int x, int y, int radius, const kpLinear::ParamLine& ray)
{
    return pickIndexed(positionsOf(mesh), mesh.getNumVertices(), indicesOf(mesh), mesh.getNumTriangles(), m,
        Window::around(x, y, radius), ray);
}
MeshCoord meshRayIntersectScreen(const float* vertices, int numVertices, const int* triangles, int numTriangles,
    const kpLinear::ProjMatrixFlt& m, const kpLinear::Line& ray)
{
    return pickIndexed(vertices, numVertices, triangles, numTriangles, m, unitWindow, ray);
}
MeshCoord meshRayIntersectScreen(const float* vertices, int numVertices, const int* triangles, int numTriangles,
    const kpLinear::ProjMatrixFlt& m, int x, int y, int radius, const kpLinear::Line& ray)
{
    return pickIndexed(vertices, numVertices, triangles, numTriangles, m, Window::around(x, y, radius), ray);
}
MeshCoord meshRayIntersectScreen(const float* vertices, int numVertices, const int* triangles, int numTriangles,
    const kpLinear::ProjMatrixFlt& m, int x, int y, int radius, const kpLinear::ParamLine& ray)
{
    return pickIndexed(vertices, numVertices, triangles, numTriangles, m, Window::around(x, y, radius), ray);
}

// Also returns the distance along the ray; on a miss it is the largest double and the coordinate
// has triangle -1.
MeshCoord meshRayIntersectScreen(const float* vertices, int numVertices, int stride, const MeshSequenceShort& strips,
    const kpLinear::ProjMatrixFlt& m, int x, int y, int radius, const kpLinear::ParamLine& ray, double& distance)
{
    ShortTriStripIterator cursor(strips);
    cursor.seek(0); // builds the offset table before any thread seeks
    const BestHit best = pick(Vertices {vertices, numVertices, stride}, cursor, kpLinear::ProjMatrix(m),
        Window::around(x, y, radius), PickRay(ray));
    distance = best.distance;
    return best.coord;
}

// Projects the vertices once for all rays and works on the calling side's single-threaded pool.
// Results are parallel to `rays`: entry r belongs to ray r, and a ray that is unusable or hits
// nothing keeps the values of a miss.
void meshRayIntersectScreen(const float* vertices, int numVertices, int stride, const MeshSequenceShort& strips,
    const kpLinear::ProjMatrix& m, float xMin, float xMax, float yMin, float yMax,
    const kp::vector<kpLinear::ParamLine>& rays, kp::vector<double>& distances, kp::vector<MeshCoord>& coords)
{
    const Vertices points {vertices, numVertices, stride};
    std::vector<PickRay> pickRays;
    for (const kpLinear::ParamLine& ray : rays)
        pickRays.emplace_back(ray);
    std::vector<BestHit> best(rays.size());

    ProjectToScreen projection(m, points, {xMin, xMax, yMin, yMax});
    kpUtil::ThreadPool::getSingleThreadedPool().run(projection);
    if (!projection.allOutside()) {
        int t = 0;
        // `t` counts cursor steps and serves as the triangle index, so it advances in the loop
        // header, where skipped triangles are counted too.
        for (ShortTriStripIterator cursor(strips); cursor.valid(); cursor.next(), ++t) {
            int i0, i1, i2;
            cursor.get(i0, i1, i2);
            if (!worthTesting(i0, i1, i2, projection.flags()))
                continue;
            // Rays form the inner loop, so each triangle is decoded and checked against the window
            // once, however many rays there are.
            for (std::size_t r = 0; r < pickRays.size(); ++r) {
                double distance, u, v;
                if (pickRays[r].usable() && pickRays[r].hit(points[i0], points[i1], points[i2], distance, u, v))
                    best[r].offer(distance, u, v, t);
            }
        }
    }
    // Done outside the test above, so that both outputs have one entry per ray even when
    // everything lies outside the window.
    distances.resize(rays.size());
    coords.resize(rays.size());
    for (int r = 0; r < rays.size(); ++r) {
        distances[r] = best[r].distance;
        coords[r] = best[r].coord;
    }
}

namespace {

// Writes two floats per vertex and does not divide by w, since the matrix is affine. Threads fill
// separate parts of the output, which must have room for 2 * count floats.
class OrthoProject : public kpUtil::ThreadedAlg {
public:
    OrthoProject(const kpLinear::AffineMatrixFlt& m, const float* vertices, int count, float* out)
        : m_(m), vertices_(vertices), count_(count), out_(out)
    {
    }

    void compute(int thread, int numThreads) override
    {
        const int end = getBeginIndex(thread + 1, numThreads, count_);
        for (int i = getBeginIndex(thread, numThreads, count_); i < end; ++i) {
            const float* p = vertices_ + 3 * static_cast<std::ptrdiff_t>(i);
            float* q = out_ + 2 * static_cast<std::ptrdiff_t>(i);
            q[0] = p[0] * m_(0, 0) + p[1] * m_(1, 0) + p[2] * m_(2, 0) + m_(3, 0);
            q[1] = p[0] * m_(0, 1) + p[1] * m_(1, 1) + p[2] * m_(2, 1) + m_(3, 1);
        }
    }

private:
    const kpLinear::AffineMatrixFlt& m_;
    const float* vertices_;
    int count_;
    float* out_;
};

} // namespace

// The caller owns the returned array of x, y pairs and must free it with delete[]. This holds for
// a mesh without vertices too, where the array is empty but not null.
float* meshOrthoProj(const CompactMesh& mesh, const kpLinear::AffineMatrixFlt& m)
{
    kpOS::StopWatch watch;
    const int n = mesh.getNumVertices();
    // Held by a unique_ptr until the end, so an exception during the run still frees it. The size
    // is computed in size_t, because twice the vertex count may not fit an int.
    auto out = std::make_unique<float[]>(2 * static_cast<std::size_t>(n));
    OrthoProject projection(m, positionsOf(mesh), n, out.get());
    kpUtil::ThreadPool::get().run(projection);
    debugChannel().print("meshOrthoProj: vertices %d: %f s\n", n, watch.stop());
    return out.release();
}

} // namespace kpGeom
