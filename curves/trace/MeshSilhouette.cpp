/*
 * Computes the curves on a triangle mesh where the surface turns from facing the view to facing
 * away, by joining the zero points of a per-vertex value inside each triangle. The public methods
 * turn a direction or an eye point into a four-number view; the implementation then checks the
 * mesh, traces its triangles and sends each segment to a line mesh or to the caller's mesh
 * coordinates. The planes behind the values are taken once, at construction. The tracing state
 * belongs to the object and serves both outputs, so two computations on one implementation must
 * not run at once.
 */
#include <kpGeom/curves/MeshSilhouette.h>

#include <kp/Vector.h>
#include <kpGeom/core/Adjacency.h>
#include <kpMesh/BitVector.h>

#include <array>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

/// The plane through each vertex perpendicular to its normal, (n, −n·p), as the mesh stores the normal.
class DualMesh {
public:
    explicit DualMesh(const CompactMesh& mesh) : mesh_(&mesh) { build(); }
    virtual ~DualMesh() = default;

    bool empty() const { return planes_.empty(); }
    int size() const { return planes_.size(); }
    /// The value of vertex v against the view vector, in float.
    float value(int v, const std::array<float, 4>& view) const
    {
        const std::array<float, 4>& plane = planes_[v];
        return plane[0] * view[0] + plane[1] * view[1] + plane[2] * view[2] + plane[3] * view[3];
    }

private:
    void build()
    {
        const MeshNormal* normals = mesh_->getNormals();
        const int count = mesh_->getNumVertices();
        // Without normals the planes stay empty, and a trace then ends with no segments instead of
        // an error.
        if (!normals || count == 0)
            return;
        const MeshVertex* vertices = mesh_->getVertices();
        planes_.resize(count);
        for (int v = 0; v < count; ++v) {
            const MeshNormal& n = normals[v];
            const MeshVertex& p = vertices[v];
            // For normal (0, 0, 1) at point (0, 0, 2) this is (0, 0, 1, −2); the eye (0, 0, 5, 1)
            // then gives 5 − 2 = 3, positive because the eye lies on the side the normal points
            // to.
            planes_[v] = {n.x, n.y, n.z, -(n.x * p.x + n.y * p.y + n.z * p.z)};
        }
    }

    kp::vector<std::array<float, 4>> planes_;
    const CompactMesh* mesh_;
};

int signOf(float value, float threshold)
{
    // The band from −threshold to threshold, both ends included, counts as zero: with 0.01, the
    // value 0.01 gives 0 and 0.02 gives 1.
    return value > threshold ? 1 : (value < -threshold ? -1 : 0);
}

} // namespace

class MeshSilhouetteImpl : public kp::ImplBase {
public:
    MeshSilhouetteImpl(const CompactMesh& mesh, float threshold)
        : mesh_(mesh), numVertices_(mesh.getNumVertices()), dual_(mesh), threshold_(threshold)
    {
    }

    kp::Reference<CompactMesh> lineMesh(const std::array<float, 4>& view, const char* operation)
    {
        check(operation);
        trace(view);
        return makeLineMesh();
    }

    void coords(const std::array<float, 4>& view, std::deque<MeshCoord>& out, const char* operation)
    {
        // Checked before the output is cleared, so a rejected call leaves the caller's coordinates
        // as they were.
        check(operation);
        out.clear();
        coordOutput_ = &out;
        try {
            trace(view);
        } catch (...) {
            // emit() picks its destination by this pointer; left set after an exception, it would
            // send a later line mesh into a deque that may be gone.
            coordOutput_ = nullptr;
            throw;
        }
        coordOutput_ = nullptr;
    }

    // Only the address is kept, so the adjacency must outlive every later computation.
    void setAdjacency(const MeshAdjTris& adjTris) { adjTris_ = &adjTris; }
    // The list stays the caller's and is appended to, never cleared here; null goes back to
    // drawing the edges of all-zero triangles.
    void setZeroCrossingTriangleList(kp::list<int>* list) { zeroTriangles_ = list; }

private:
    /// One triangle's corners with their values and signs.
    struct Corners {
        int vertex[3];
        float value[3];
        int sign[3];
    };

    void check(const char* operation) const
    {
        // The normal planes were taken for this many vertices: a triangle of a grown mesh would read past them.
        if (mesh_.getNumVertices() != numVertices_)
            throw std::invalid_argument(std::string(operation) + ": the mesh changed since the silhouette was made");
        if (adjTris_ &&
            (adjTris_->numVertices() != numVertices_ || adjTris_->sets().numElements() != 3 * mesh_.getNumTriangles()))
            throw std::invalid_argument(std::string(operation) + ": the adjacency does not describe the mesh");
    }

    void trace(const std::array<float, 4>& view)
    {
        segmentEnds_.clear();
        if (dual_.empty())
            return;
        view_ = view;
        // Sized for the present triangles and made anew for each view, since marks from the last
        // one would suppress edges that are due now.
        visited_ = BitVector(mesh_.getNumTriangles());
        const MeshTriangle* triangles = mesh_.getTriangles();
        for (int t = 0; t < mesh_.getNumTriangles(); ++t) {
            Corners c;
            for (int k = 0; k < 3; ++k) {
                c.vertex[k] = triangles[t][k];
                c.value[k] = dual_.value(c.vertex[k], view);
                c.sign[k] = signOf(c.value[k], threshold_);
            }
            traceTriangle(t, c);
        }
    }

    // Segments are directed so that the positive side lies to their left when the corners run
    // counter-clockwise; each branch swaps its ends by sign to keep this.
    void traceTriangle(int t, const Corners& c)
    {
        const auto crossing = [&](int k) { return c.sign[k] * c.sign[(k + 1) % 3] < 0; };
        const int crossings = int(crossing(0)) + int(crossing(1)) + int(crossing(2));
        // Two sign changes mean that no corner is zero and one stands alone. Signs (1, −1, −1)
        // give l = 0, p = 1, q = 2, and a segment from edge 0-1 to edge 2-0.
        if (crossings == 2) {
            // The corner alone on its side, L, with P and Q after it.
            const int l = c.sign[0] == c.sign[1] ? 2 : (c.sign[1] == c.sign[2] ? 0 : 1);
            const int p = (l + 1) % 3;
            const int q = (l + 2) % 3;
            if (c.sign[l] > 0)
                emit(t, c, Point::crossing(l, p), Point::crossing(q, l));
            else
                emit(t, c, Point::crossing(q, l), Point::crossing(l, p));
            return;
        }
        // A single change needs a zero at the third corner, where the curve passes through the
        // vertex. Signs (0, 1, −1) give k = 1 and z = 0: the segment runs from edge 1-2 to corner
        // 0.
        if (crossings == 1) {
            const int k = crossing(0) ? 0 : (crossing(1) ? 1 : 2);
            const int z = (k + 2) % 3;
            if (c.sign[k] < 0)
                emit(t, c, Point::corner(z), Point::crossing(k, (k + 1) % 3));
            else
                emit(t, c, Point::crossing(k, (k + 1) % 3), Point::corner(z));
            return;
        }
        const int sum = c.sign[0] + c.sign[1] + c.sign[2];
        const int zeros = int(c.sign[0] == 0) + int(c.sign[1] == 0) + int(c.sign[2] == 0);
        if (zeros == 3) {
            if (zeroTriangles_) {
                zeroTriangles_->push_back(t);
                return;
            }
            for (int k = 0; k < 3; ++k)
                emit(t, c, Point::corner(k), Point::corner((k + 1) % 3));
            return;
        }
        // The curve runs along the edge between the two zero corners: signs (1, 0, 0) give z = 0
        // and the edge from corner 1 to corner 2. A single zero between equal signs only touches
        // the curve and draws nothing.
        if (zeros == 2 && (sum == 1 || sum == -1)) {
            const int z = c.sign[0] != 0 ? 0 : (c.sign[1] != 0 ? 1 : 2);
            const int k = (z + 1) % 3;
            if (visited_.test(t))
                return;
            // Marked before the neighbour is looked up, so that whichever of the two triangles
            // comes first settles the edge for both.
            visited_.setBit(t);
            if (!checkSharedEdge(t, k, c.sign[z]))
                return;
            if (c.sign[z] > 0)
                emit(t, c, Point::corner(k), Point::corner((k + 1) % 3));
            else
                emit(t, c, Point::corner((k + 1) % 3), Point::corner(k));
        }
    }

    /// Whether the edge k of t, whose ends are zero, is drawn: always without an adjacency; with one, only by the
    /// first of its two triangles, and only when the other's far corner lies on the other side.
    bool checkSharedEdge(int t, int k, int farSign)
    {
        if (!adjTris_)
            return true;
        int u = -1;
        int r = -1;
        // A failed lookup ends the test before u is used as an index; an edge with no neighbour
        // found is therefore not drawn when an adjacency is set.
        if (!getSharedEdgeAdjacentTriangle(t, k, mesh_.getTriangles(), *adjTris_, u, r) || visited_.test(u))
            return false;
        visited_.setBit(u);
        // Edge r joins corners r and r + 1, so the corner opposite is r + 2, modulo 3: for r = 2
        // it is corner 1.
        const int far = mesh_.getTriangles()[u][(r + 2) % 3];
        const int sign = signOf(dual_.value(far, view_), threshold_);
        // A zero far corner makes the neighbour all zero, and that triangle's own branch draws the
        // edge or lists the triangle.
        return sign != 0 && sign != farSign;
    }

    /// A segment end: a corner, or the zero crossing on the edge between two corners.
    struct Point {
        // Both are corner numbers 0 to 2 within the triangle, not mesh vertices; equal numbers
        // mean the corner itself.
        int u;
        int w;
        static Point corner(int k) { return {k, k}; }
        static Point crossing(int u, int w) { return {u, w}; }
    };

    void emit(int t, const Corners& c, Point a, Point b)
    {
        // Ends are appended in pairs, start then end, and makeLineMesh() relies on that pairing.
        if (coordOutput_) {
            coordOutput_->push_back(coordOf(t, c, a));
            coordOutput_->push_back(coordOf(t, c, b));
        } else {
            segmentEnds_.push_back(pointOf(c, a));
            segmentEnds_.push_back(pointOf(c, b));
        }
    }

    /// τ of the crossing, so that the point is τ·p_u + (1 − τ)·p_w.
    static float tau(const Corners& c, Point x) { return c.value[x.w] / (c.value[x.w] - c.value[x.u]); }

    MeshVertex pointOf(const Corners& c, Point x) const
    {
        const MeshVertex* vertices = mesh_.getVertices();
        // A corner is copied exactly; tau() would divide zero by zero for it.
        if (x.u == x.w)
            return vertices[c.vertex[x.u]];
        const float s = tau(c, x);
        const kpLinear::PointFlt p =
            kpLinear::combine(s, toPoint(vertices[c.vertex[x.u]]), 1.0f - s, toPoint(vertices[c.vertex[x.w]]));
        MeshVertex out;
        out.set(p.x, p.y, p.z);
        return out;
    }

    static MeshCoord coordOf(int t, const Corners& c, Point x)
    {
        // The weights follow the triangle's corner order and add up to 1. A crossing from corner 2
        // with value 1 to corner 0 with value −3 has τ = 0.75, giving (0.25, 0, 0.75).
        double weights[3] = {0.0, 0.0, 0.0};
        if (x.u == x.w) {
            weights[x.u] = 1.0;
        } else {
            const float s = tau(c, x);
            weights[x.u] = s;
            weights[x.w] = 1.0f - s;
        }
        return MeshCoord(t, weights[0], weights[1], weights[2]);
    }

    static kpLinear::PointFlt toPoint(const MeshVertex& v) { return {v.x, v.y, v.z}; }

    kp::Reference<CompactMesh> makeLineMesh() const
    {
        kp::Reference<CompactMesh> lines(new CompactMesh());
        const int m = segmentEnds_.size();
        // No segments yields an empty mesh, not a null reference.
        if (m == 0)
            return lines;
        lines->resizeVertexArray(m);
        lines->resizeLineStripArrays(m, m / 2);
        MeshVertex* vertices = lines->getVertices();
        Array<int>& points = lines->getLineStrips().writePoints();
        Array<int>& lengths = lines->getLineStrips().writeLengths();
        // Each segment gets two vertices of its own, even where neighbours meet: six ends make
        // points 0 to 5 and three strips of length 2.
        for (int i = 0; i < m; ++i) {
            vertices[i] = segmentEnds_[i];
            points[i] = i;
        }
        for (int j = 0; j < m / 2; ++j)
            lengths[j] = 2;
        lines->getLineStrips().invalidate();
        return lines;
    }

    // Held by reference, so the mesh must outlive this object; crossings are interpolated from its
    // current positions, whereas the values come from the stored planes.
    const CompactMesh& mesh_;
    const int numVertices_;
    DualMesh dual_;
    float threshold_;
    const MeshAdjTris* adjTris_ = nullptr;
    kp::list<int>* zeroTriangles_ = nullptr;
    std::deque<MeshCoord>* coordOutput_ = nullptr;
    kp::vector<MeshVertex> segmentEnds_;
    BitVector visited_;
    // Kept for checkSharedEdge(), which has to evaluate a neighbour's corner outside the main
    // loop.
    std::array<float, 4> view_ {};
};

namespace {

std::array<float, 4> viewOf(const kpLinear::VectorFlt& direction)
{
    // The last 0 removes the vertex position, leaving n·d. The direction is not normalised, so
    // doubling its length doubles the values compared with the threshold.
    return {direction.x, direction.y, direction.z, 0.0f};
}

std::array<float, 4> viewOf(const kpLinear::PointFlt& eye)
{
    // The last 1 brings in the plane's offset, so the value is n·(eye − p).
    return {eye.x, eye.y, eye.z, 1.0f};
}

} // namespace

MeshSilhouette::MeshSilhouette(const CompactMesh& mesh, float threshold)
    : impl_(new MeshSilhouetteImpl(mesh, threshold))
{
}

MeshSilhouette::MeshSilhouette(const MeshSilhouette& other) = default;

MeshSilhouette::~MeshSilhouette() = default;

kp::Reference<CompactMesh> MeshSilhouette::computeOrtho(const kpLinear::VectorFlt& direction)
{
    return impl_->lineMesh(viewOf(direction), "MeshSilhouette::computeOrtho");
}

kp::Reference<CompactMesh> MeshSilhouette::computePersp(const kpLinear::PointFlt& eye)
{
    return impl_->lineMesh(viewOf(eye), "MeshSilhouette::computePersp");
}

// Each two consecutive coordinates form one segment and share a triangle; whatever the deque held
// before is dropped.
void MeshSilhouette::computeOrthoOnMesh(const kpLinear::VectorFlt& direction, std::deque<MeshCoord>& coords)
{
    impl_->coords(viewOf(direction), coords, "MeshSilhouette::computeOrthoOnMesh");
}

void MeshSilhouette::computePerspOnMesh(const kpLinear::PointFlt& eye, std::deque<MeshCoord>& coords)
{
    impl_->coords(viewOf(eye), coords, "MeshSilhouette::computePerspOnMesh");
}

// Without this call, an edge lying on the curve is emitted by both of its triangles when their far
// corners have opposite signs.
void MeshSilhouette::setAdjacentTrianglesForDuplicateEdgeDetection(const MeshAdjTris& adjTris)
{
    impl_->setAdjacency(adjTris);
}

void MeshSilhouette::setZeroCrossingTriangleList(kp::list<int>* list)
{
    impl_->setZeroCrossingTriangleList(list);
}

} // namespace kpGeom
