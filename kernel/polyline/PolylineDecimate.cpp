#include <kpGeom/kernel/PolylineDecimate.h>

#include <kp/Set.h>
#include <kp/Vector.h>
#include <kpLinear/Line.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kpGeom {

using kpLinear::Point;

namespace {

bool isFinite(const Point& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// The interior vertices of a polyline being thinned, each with the error of removing it, measured against its live
// neighbours. The ends are never candidates, so no tolerance can remove them.
class Decimation {
public:
    explicit Decimation(const Polyline& polyline) : polyline_(polyline), vertices_(polyline.getNumVertices())
    {
        for (int i = 0; i < vertices_.size(); ++i)
            vertices_[i] = {i - 1, i + 1, 0.0, false};
        for (int i = 1; i + 1 < vertices_.size(); ++i)
            enqueue(i);
    }

    void removeWhileBelow(double tol)
    {
        while (!candidates_.empty() && vertices_[candidates_.begin()->index].error < tol) {
            const int v = candidates_.begin()->index;
            candidates_.erase(candidates_.begin());
            unlink(v);
            remeasure(vertices_[v].previous);
            remeasure(vertices_[v].next);
        }
    }

    kp::vector<PolylineVertex> keptVertices() const
    {
        kp::vector<PolylineVertex> kept;
        for (int i = 0; i < vertices_.size(); ++i)
            if (!vertices_[i].removed)
                kept.push_back(polyline_.getVertex(i));
        return kept;
    }

private:
    struct Vertex {
        int previous;
        int next;
        double error;
        bool removed;
    };
    // Ordered by error, ties to the vertex that comes first.
    struct Candidate {
        double error;
        int index;
        friend bool operator<(const Candidate& a, const Candidate& b)
        {
            return a.error < b.error || (a.error == b.error && a.index < b.index);
        }
    };

    bool isEnd(int v) const { return v == 0 || v == vertices_.size() - 1; }

    void enqueue(int v)
    {
        vertices_[v].error = measure(v);
        candidates_.insert({vertices_[v].error, v});
    }

    void remeasure(int v)
    {
        if (isEnd(v))
            return;
        candidates_.erase({vertices_[v].error, v});
        enqueue(v);
    }

    void unlink(int v)
    {
        Vertex& vertex = vertices_[v];
        vertex.removed = true;
        vertices_[vertex.previous].next = vertex.next;
        vertices_[vertex.next].previous = vertex.previous;
    }

    // The largest distance from the input vertices between v's live neighbours to the line through them. Infinite
    // when something cannot be measured, so that the vertex stays and no NaN enters the order.
    double measure(int v) const
    {
        const int p = vertices_[v].previous;
        const int q = vertices_[v].next;
        const Point& from = polyline_.getVertex(p).point;
        const Point& to = polyline_.getVertex(q).point;
        constexpr double unmeasurable = std::numeric_limits<double>::infinity();
        if (!isFinite(from) || !isFinite(to))
            return unmeasurable;
        // Neighbours that coincide, as the ends of a closed polyline do, span no line: the line then has no
        // direction, and the distance is measured to the point.
        const kpLinear::Line line(from, to);
        double error = 0;
        for (int i = p + 1; i < q; ++i) {
            const double d = kpLinear::distance(polyline_.getVertex(i).point, line);
            if (std::isnan(d))
                return unmeasurable;
            error = std::max(error, d);
        }
        return error;
    }

    const Polyline& polyline_;
    kp::vector<Vertex> vertices_;
    kp::set<Candidate> candidates_;
};

} // namespace

void decimate(Polyline& polyline, double tol)
{
    if (polyline.getNumVertices() < 3)
        return;
    Decimation decimation(polyline);
    decimation.removeWhileBelow(tol);
    const kp::vector<PolylineVertex> kept = decimation.keptVertices();
    polyline.initialize(kept.size(), kept.data());
}

} // namespace kpGeom
