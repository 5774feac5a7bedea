#include <kpGeom/kernel/PlaneFit.h>

#include <kpLinear/Matrix.h>
#include <kpLinear/Tolerances.h>
#include <kpMesh/PointMesh.h>

#include <cmath>
#include <numbers>
#include <utility>

namespace kpGeom {

using kpLinear::Point;
using kpLinear::Vector;

namespace {

// The centred scatter matrix of a set of points, reduced by Gauss-Jordan elimination with partial pivoting.
//
// At most two pivots are taken: the third column is never eliminated once the first two succeeded, so the rank
// found is at most 2 and the two pivot rows leave a normal orthogonal to both.
class Scatter {
public:
    template <class PointAt> Scatter(int n, PointAt pointAt)
    {
        double sum[3] = {0, 0, 0};
        for (int p = 0; p < n; ++p) {
            const Point point = pointAt(p);
            for (int i = 0; i < 3; ++i)
                sum[i] += point[i];
        }
        const double scale = 1.0 / n;
        centroid_ = Point(sum[0] * scale, sum[1] * scale, sum[2] * scale);
        for (int p = 0; p < n; ++p) {
            const Vector offset = pointAt(p) - centroid_;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m_[i][j] += offset[i] * offset[j];
        }
    }

    const Point& centroid() const { return centroid_; }

    // Reduces the matrix; returns the rank found.
    int eliminate()
    {
        int rank = 3;
        for (int k = 0; k < 3; ++k) {
            if (k == 2 && rank == 3) {
                used_[2] = false;
                return 2;
            }
            const int pivot = pivotRow(k);
            if (pivot != k)
                std::swap(m_[pivot], m_[k]);
            if (std::abs(m_[k][k]) < kpLinear::epsilonTol) {
                used_[k] = false;
                --rank;
                continue;
            }
            const double pivotValue = m_[k][k];
            for (double& entry : m_[k])
                entry /= pivotValue;
            for (int i = 0; i < 3; ++i) {
                if (i == k)
                    continue;
                const double factor = m_[i][k];
                for (int j = 0; j < 3; ++j)
                    m_[i][j] -= factor * m_[k][j];
            }
        }
        return rank;
    }

    // A vector orthogonal to the pivot rows of the reduced matrix.
    Vector normal(int rank) const
    {
        if (rank == 1) {
            if (used_[0])
                return Vector(-m_[0][1] - m_[0][2], 1, 1);
            if (used_[1])
                return Vector(1, -m_[1][2], 1);
            return Vector(1, 1, 0);
        }
        if (used_[0] && used_[1])
            return Vector(-m_[0][2], -m_[1][2], 1);
        if (used_[0] && used_[2])
            return Vector(-m_[0][1], 1, 0);
        // The first column vanished: no point leaves the centroid's x.
        return Vector::xAxis;
    }

private:
    // The row for column k: of the rows still free to move there, the one with the largest entry in the column.
    int pivotRow(int k) const
    {
        int pivot = k;
        const auto consider = [&](int row) {
            if (std::abs(m_[row][k]) > std::abs(m_[pivot][k]))
                pivot = row;
        };
        if (k > 0 && !used_[0])
            consider(0);
        if (k == 0 || (k == 2 && !used_[1]))
            consider(1);
        if (k < 2)
            consider(2);
        return pivot;
    }

    Point centroid_ {};
    double m_[3][3] = {};
    bool used_[3] = {true, true, true};
};

template <class PointAt> int fitPoints(int n, PointAt pointAt, kpLinear::Plane& plane)
{
    if (n <= 0) {
        plane.point = Point::origin;
        plane.normal.set(Vector::zAxis, kpLinear::Promise::unitLength);
        return 0;
    }
    Scatter scatter(n, pointAt);
    const int rank = scatter.eliminate();
    plane.point = scatter.centroid();
    if (rank == 0)
        plane.normal.set(Vector::zAxis, kpLinear::Promise::unitLength);
    else
        plane.normal.set(scatter.normal(rank));
    return rank;
}

template <class PointAt> bool recognizePoints(int n, PointAt pointAt, kpLinear::Plane& plane, double tolerance)
{
    if (n < 3)
        return false;
    kpLinear::Plane fitted;
    fitPoints(n, pointAt, fitted);
    if (!fitted.isValid())
        return false;
    // The plane fitted to three points passes through them; more points may pull it away from any of them.
    if (n > 3)
        for (int i = 0; i < n; ++i)
            if (kpLinear::distance(pointAt(i), fitted) > tolerance)
                return false;
    plane = fitted;
    return true;
}

} // namespace

int fit(int n, const Point* points, kpLinear::Plane& plane)
{
    return fitPoints(
        n, [points](int i) { return points[i]; }, plane);
}

int fit(const PointMesh& mesh, kpLinear::Plane& plane)
{
    // Null only for a mesh without vertices, whose points are never asked for.
    const MeshVertex* vertices = mesh.getVertices();
    // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage)
    const auto pointAt = [vertices](int i) { return vertices[i].asPoint(); };
    return fitPoints(mesh.getNumVertices(), pointAt, plane);
}

void fitWithEndsOnPlane(int n, const Point* points, kpLinear::Plane& plane)
{
    const auto fail = [&plane] {
        plane.point = Point::origin;
        plane.normal = Vector::zero;
    };
    if (n <= 2)
        return fail();
    const Point& a = points[0];
    const Point& b = points[n - 1];
    Vector along = b - a;
    if (!along.normalize())
        return fail();
    Vector u = along.orthogonalVector();
    Vector w = cross(u, along);
    if (!w.normalize() || !u.normalize())
        return fail();
    kpLinear::AffineMatrix frame;
    frame.setFrame(a, u, w, along);
    kpLinear::AffineMatrix toLocal = frame;
    if (!toLocal.invert())
        return fail();

    // Across the line the interior points form a 2D cloud; the normal is its axis of least spread.
    double sxy = 0;
    double sxx = 0;
    double syy = 0;
    for (int i = 1; i < n - 1; ++i) {
        const Point q = points[i] * toLocal;
        sxy += q.x * q.y;
        sxx += q.x * q.x;
        syy += q.y * q.y;
    }
    const double theta = (std::atan2(2 * sxy, sxx - syy) + std::numbers::pi) / 2;
    plane.point = a;
    plane.normal = Vector(std::cos(theta), std::sin(theta), 0) * frame;
}

bool recognizePlane(const kp::vector<Point>& points, kpLinear::Plane& plane, double tolerance)
{
    return recognizePoints(
        points.size(), [&points](int i) { return points[i]; }, plane, tolerance);
}

bool recognizePlane(const PointMesh& mesh, kpLinear::Plane& plane, double tolerance)
{
    // Null only for a mesh without vertices, whose points are never asked for.
    const MeshVertex* vertices = mesh.getVertices();
    // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage)
    const auto pointAt = [vertices](int i) { return vertices[i].asPoint(); };
    return recognizePoints(mesh.getNumVertices(), pointAt, plane, tolerance);
}

} // namespace kpGeom
