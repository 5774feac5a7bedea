/*
 * Integrates over the triangles of a list of meshes to get surface area, enclosed volume, an
 * area-weighted centre, and first and second moments. Volume and moments use the divergence
 * theorem: a triangle contributes the flux of a polynomial field, and the contributions of the
 * meshes run into one total. They describe a solid only when the surfaces together are closed and
 * consistently wound, and their sign flips with the winding. Area and centre are surface
 * quantities and need neither. The moment methods share one float triangle record but accumulate
 * in double.
 */
#include <kpGeom/analysis/MeshMassCalculator.h>

#include <kpGeom/core/MeshArea.h>
#include <kpGeom/core/MeshBoundingBox.h>
#include <kpLinear/Matrix.h>
#include <kpLinear/Point.h>
#include <kpMesh/BoundingBox.h>

namespace kpGeom {

namespace {

/// The corners of one triangle as floats, indexed [corner][coordinate], with the cross product n of its two
/// edges from corner 0 (twice the area times the unit normal) and the coordinate sums over the corners.
struct FluxTriangle {
    float p[3][3];
    float n[3];
    float s[3];

    FluxTriangle(const MeshVertex* vertices, const MeshTriangle& t)
    {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k)
                p[c][k] = vertices[t[c]][k];
        }
        const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
        const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
        // Swapping two corners negates n and leaves s unchanged, which is how the winding gives
        // the moments their sign.
        n[0] = e1[1] * e2[2] - e1[2] * e2[1];
        n[1] = e1[2] * e2[0] - e1[0] * e2[2];
        n[2] = e1[0] * e2[1] - e1[1] * e2[0];
        for (int k = 0; k < 3; ++k)
            s[k] = p[0][k] + p[1][k] + p[2][k];
    }

    /// Σ ui·vi + Su·Sv: with the flux normal and the right divisor, the integral of one degree-2 monomial.
    double quadratic(int u, int v) const
    {
        // With every coordinate 1 this is 3 + 9 = 12; divided by 24 it gives 1/2, the triangle's
        // area when n has length 1.
        return static_cast<double>(p[0][u] * p[0][v] + p[1][u] * p[1][v] + p[2][u] * p[2][v] + s[u] * s[v]);
    }

    /// Σ (2·vi² − vj·vk)·ui + Sv²·Su, j and k the other two corners: the cubic of the second moments.
    double cubic(int u, int v) const
    {
        // With every coordinate 1 each corner adds (2 − 1)·1 and the last term 27, in total 30;
        // divided by 60 that is again the area 1/2.
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i) {
            const int j = (i + 1) % 3;
            const int k = (i + 2) % 3;
            sum += (2.0f * p[i][v] * p[i][v] - p[j][v] * p[k][v]) * p[i][u];
        }
        return static_cast<double>(sum + s[v] * s[v] * s[u]);
    }
};

// The enumerators serve directly as indices into p and n, so X, Y and Z must stay 0, 1 and 2. The
// check stops a value cast from another integer from indexing past the arrays.
bool isAxis(MeshMassCalculator::Axis axis)
{
    return axis == MeshMassCalculator::X || axis == MeshMassCalculator::Y || axis == MeshMassCalculator::Z;
}

// Triangle indices refer to their own mesh's vertices, so the visitor gets that array with each
// triangle.
template <class Visit> void forEachTriangle(const kp::list<kp::Reference<CompactMesh>>& meshes, Visit&& visit)
{
    for (const kp::Reference<CompactMesh>& mesh : meshes) {
        const MeshVertex* vertices = mesh->getVertices();
        const MeshTriangle* triangles = mesh->getTriangles();
        for (int t = 0; t < mesh->getNumTriangles(); ++t)
            visit(vertices, triangles[t]);
    }
}

} // namespace

MeshMassCalculator::MeshMassCalculator(const kp::list<kp::Reference<CompactMesh>>& meshes) : meshes_(meshes) { }

MeshMassCalculator::MeshMassCalculator(const MeshMassCalculator& other) = default;

MeshMassCalculator& MeshMassCalculator::operator=(const MeshMassCalculator& other) = default;

MeshMassCalculator::~MeshMassCalculator() = default;

double MeshMassCalculator::calculateArea() const
{
    double area = 0.0;
    for (const kp::Reference<CompactMesh>& mesh : meshes_)
        area += meshArea(MeshPlacement {kpLinear::AffineMatrixFlt::Identity, mesh.get()}, MeshChannel::Vertices);
    return area;
}

double MeshMassCalculator::calculateVolume() const
{
    // The flux of (x − x0, 0, 0), x0 the middle of the box: the same for a closed body, with smaller terms.
    BoundingBox box;
    // One x0 has to serve all the meshes: with an offset for each, the shifts would no longer
    // cancel for a body whose surface is split over several.
    for (const kp::Reference<CompactMesh>& mesh : meshes_) {
        BoundingBox meshBox;
        meshBoundingBox(*mesh, meshBox);
        box.extend(meshBox);
    }
    const double x0 = (static_cast<double>(box.min.x) + static_cast<double>(box.max.x)) * 0.5;

    double volume = 0.0;
    forEachTriangle(meshes_, [&](const MeshVertex* vertices, const MeshTriangle& t) {
        const kpLinear::Point a = vertices[t[0]].asPoint();
        const kpLinear::Point b = vertices[t[1]].asPoint();
        const kpLinear::Point c = vertices[t[2]].asPoint();
        const double nx = (b.y - a.y) * (c.z - a.z) - (c.y - a.y) * (b.z - a.z);
        // For a unit cube x0 is 0.5: the two triangles at x = 1 give 1·(3 − 1.5)/6 = 0.25 each,
        // those at x = 0 give −1·(0 − 1.5)/6 = 0.25 each, and the total is 1.
        volume += nx * (a.x + b.x + c.x - 3.0 * x0) / 6.0;
    });
    return volume;
}

// Takes the plain mean of the centres of the meshes, so a mesh counts the same whatever its size:
// centres at x = 0 and x = 4 give 2 even if one has three times the other's area.
void MeshMassCalculator::calculateCentroid(double& x, double& y, double& z) const
{
    x = y = z = 0.0;
    for (const kp::Reference<CompactMesh>& mesh : meshes_) {
        const MeshVertex* vertices = mesh->getVertices();
        const MeshTriangle* triangles = mesh->getTriangles();
        double weightSum = 0.0;
        double cx = 0.0, cy = 0.0, cz = 0.0;
        for (int t = 0; t < mesh->getNumTriangles(); ++t) {
            const MeshVertex& a = vertices[triangles[t][0]];
            const MeshVertex& b = vertices[triangles[t][1]];
            const MeshVertex& c = vertices[triangles[t][2]];
            // Twice the triangle's area; the factor cancels in the division by weightSum.
            const double weight = kpLinear::cross(b.asPoint() - a.asPoint(), c.asPoint() - a.asPoint()).length();
            weightSum += weight;
            cx += static_cast<double>((a.x + b.x + c.x) / 3.0f) * weight;
            cy += static_cast<double>((a.y + b.y + c.y) / 3.0f) * weight;
            cz += static_cast<double>((a.z + b.z + c.z) / 3.0f) * weight;
        }
        x += cx / weightSum;
        y += cy / weightSum;
        z += cz / weightSum;
    }
    const double count = static_cast<double>(meshes_.size());
    x /= count;
    y /= count;
    z /= count;
}

void MeshMassCalculator::calculateFirstMom(double& mx, double& my, double& mz, Axis axis) const
{
    // Zeroed before the axis is checked, so an invalid axis yields zeros. The three references
    // must name different variables, because the sums build up in them.
    mx = my = mz = 0.0;
    if (!isAxis(axis))
        return;
    // The field has only a u component: u·v, or u²/2 when v is u, so that its divergence is v
    // either way. That half turns the divisor 24 into 48. For a closed surface the axes agree
    // apart from rounding.
    const int u = axis;
    double* moments[3] = {&mx, &my, &mz};
    forEachTriangle(meshes_, [&](const MeshVertex* vertices, const MeshTriangle& t) {
        const FluxTriangle tri(vertices, t);
        const double flux = static_cast<double>(tri.n[u]);
        for (int v = 0; v < 3; ++v)
            *moments[v] += tri.quadratic(u, v) * flux / (v == u ? 48.0 : 24.0);
    });
}

void MeshMassCalculator::calculateSecondMom(double& mxx, double& myy, double& mzz, Axis axis) const
{
    mxx = myy = mzz = 0.0;
    if (!isAxis(axis))
        return;
    // Here the component is u·v², or u³/3 when v is u, with divergence v²; the third turns 60 into
    // 180. For a unit cube at the origin and axis X, the two triangles at x = 1 each add 30/180 to
    // mxx, which makes 1/3.
    const int u = axis;
    double* moments[3] = {&mxx, &myy, &mzz};
    forEachTriangle(meshes_, [&](const MeshVertex* vertices, const MeshTriangle& t) {
        const FluxTriangle tri(vertices, t);
        const double flux = static_cast<double>(tri.n[u]);
        for (int v = 0; v < 3; ++v)
            *moments[v] += tri.cubic(u, v) * flux / (v == u ? 180.0 : 60.0);
    });
}

} // namespace kpGeom
