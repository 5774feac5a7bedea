/*
 * Turns triangles, points and line segments given in unit-square coordinates into callbacks for
 * the pixels of a grid. A shared base derives the spacing of the sample points from the grid size
 * and a margin, and the converters move between positions and samples with it. Triangles are first
 * cut down to a clamped pixel box, then scanned row by row, either by solving for weights at each
 * sample or by stepping edge functions with precomputed increments. Lines become a walk along
 * their longer pixel axis that reports single pixels or, when the two-pixel callback is set, pairs
 * lying on both sides of the segment.
 */
#include <kpGeom/analysis/ScanConverter.h>

#include <kpLinear/Tolerances.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace kpGeom {

namespace {

// Float positions from here on do not fit an int; a cast of them (or of a NaN) is undefined.
constexpr float intLimit = 2147483520.0f;

// The pixel of a position truncated towards zero, when an int holds it.
bool truncatedPixel(float position, int& pixel)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well.
    if (!(position > -intLimit && position < intLimit))
        return false;
    // Truncation maps everything between -1 and 1 to pixel 0, so -0.4 gives 0. The result is
    // bounded by the int range alone, not by a grid.
    pixel = int(position);
    return true;
}

// A whole-numbered position clamped into [0, maxPixel] before it becomes an int. NaN gives 0.
int clampedPixel(double position, int maxPixel)
{
    if (!(position > 0))
        return 0;
    // The comparison happens in double before the cast, so a position of 1e12 with maxPixel 639
    // gives 639 and never reaches the conversion.
    return position >= maxPixel ? maxPixel : int(position);
}

bool finite(const MeshVertex& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// The margin is counted in sample steps and applies at both ends: 5 pixels with margin 0.5 give 1
// / (4 + 1) = 0.2, and with margin 0 they give 0.25. One pixel without margin divides by zero and
// yields infinity, which requireSamplePoints refuses.
float sampleStep(int pixels, float margin)
{
    return 1.0f / (float(pixels - 1) + 2 * margin);
}

// Whether sample point p lies in the closed triangle abc, by its weights in float: p = a + v (b - a) + u (c - a),
// inside when u and v are not negative and u + v, as it rounds, is at most 1. The float samples of an edge lie a
// rounding off it, on either side; their weights round onto it, so that an edge's samples are all in. False for a
// triangle without area.
bool sampleInTriangle(const kpLinear::Point2Flt& p, const kpLinear::Point2Flt& a, const kpLinear::Point2Flt& b,
    const kpLinear::Point2Flt& c, float& u, float& v)
{
    constexpr float eps = kpLinear::epsilonTolFlt;
    const kpLinear::Vector2Flt e1 = b - a;
    const kpLinear::Vector2Flt e2 = c - a;
    const kpLinear::Vector2Flt w = p - a;
    // With ab vertical, the x equation loses its v term, so u follows from x alone and v then from
    // y. The general branch ends in a division by e1.x and cannot serve this case.
    if (std::abs(e1.x) < eps) {
        if (std::abs(e2.x) < eps || std::abs(e1.y) < eps)
            return false;
        u = w.x / e2.x;
        v = (w.y - u * e2.y) / e1.y;
    } else {
        // Cramer's rule for u, then v from the x equation. With a (0,0), b (1,0), c (0,1) and p
        // (0.25,0.5), det is 1, u is 0.5 (the weight of c) and v is 0.25 (the weight of b).
        // Dividing by the signed det makes either winding work.
        const float det = e2.y * e1.x - e2.x * e1.y;
        if (!(std::abs(det) >= eps))
            return false;
        u = (e1.x * w.y - e1.y * w.x) / det;
        v = (w.x - u * e2.x) / e1.x;
    }
    return u >= 0 && u <= 1 && v >= 0 && u + v <= 1;
}

} // namespace

ScanConverterBase::ScanConverterBase(int width, int height, float margin)
    : maxX_(width - 1), maxY_(height - 1), stepX_(sampleStep(width, margin)), stepY_(sampleStep(height, margin))
{
    if (width < 1 || height < 1)
        throw std::invalid_argument("ScanConverterBase: the grid must have pixels");
    // The margin expressed in real units: for a step of 0.2 and a margin of 0.5 this is 0.1.
    offsetX_ = stepX_ * margin;
    offsetY_ = stepY_ * margin;
}

// Kept apart from the constructor, so a grid whose step is infinite, zero or negative can be
// constructed and is refused only when this is called. `converter` becomes the start of the
// exception text.
void ScanConverterBase::requireSamplePoints(const char* converter) const
{
    if (!std::isfinite(stepX_) || !std::isfinite(stepY_) || stepX_ <= 0 || stepY_ <= 0)
        throw std::invalid_argument(std::string(converter) + ": the grid must have room between its sample points");
}

// Sorts the corners by y, then x, into `sorted_`; false when the triangle lies outside the unit square.
bool MeshScanConverter::sortAndBound(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c)
{
    // NaN has no order, so it must be gone before the sort and the min/max below. On this return
    // `sorted_` keeps its previous content.
    if (!finite(a) || !finite(b) || !finite(c))
        return false;
    const auto below = [](const kpLinear::Point2Flt& p, const kpLinear::Point2Flt& q) {
        return p.y < q.y || (p.y == q.y && p.x < q.x);
    };
    sorted_[0] = {a.x, a.y};
    sorted_[1] = {b.x, b.y};
    sorted_[2] = {c.x, c.y};
    // Insertion sort of three: the first two are put in order, then the third moves down by one or
    // two places.
    if (below(sorted_[1], sorted_[0]))
        std::swap(sorted_[0], sorted_[1]);
    if (below(sorted_[2], sorted_[1])) {
        std::swap(sorted_[1], sorted_[2]);
        if (below(sorted_[1], sorted_[0]))
            std::swap(sorted_[0], sorted_[1]);
    }
    const float xMin = std::min({a.x, b.x, c.x});
    const float xMax = std::max({a.x, b.x, c.x});
    // Compares bounding boxes only, and touching the square counts as inside. A triangle that
    // merely passes a corner of the square is therefore kept, and the per-sample tests settle it.
    return !(sorted_[0].y > 1 || sorted_[2].y < 0 || xMin > 1 || xMax < 0);
}

int MeshScanConverter::scanTriangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c)
{
    if (!sortAndBound(a, b, c))
        return 0;
    const float xMin = std::min({a.x, b.x, c.x});
    const float xMax = std::max({a.x, b.x, c.x});
    // The box is rounded outwards to whole pixels and then clamped. With maxY_ 10, heights from
    // 0.32 to 0.58 give 3.2 and 5.8, hence rows 3 to 6.
    const int firstRow = clampedPixel(std::floor(double(float(maxY_) * sorted_[0].y)), maxY_);
    const int lastRow = clampedPixel(std::ceil(double(float(maxY_) * sorted_[2].y)), maxY_);
    const int firstColumn = clampedPixel(std::floor(double(float(maxX_) * xMin)), maxX_);
    const int lastColumn = clampedPixel(std::ceil(double(float(maxX_) * xMax)), maxX_);
    // Optional, and told the box size as columns then rows, before any sample has been tested. It
    // is therefore called even when no sample turns out to be inside.
    if (triangleCB_ != nullptr)
        triangleCB_(triangleData_, lastColumn - firstColumn + 1, lastRow - firstRow + 1);

    // The corners go on in the caller's order rather than from `sorted_`, because the reported
    // weights belong to the caller's b and c.
    const kpLinear::Point2Flt pa(a.x, a.y), pb(b.x, b.y), pc(c.x, c.y);
    int count = 0;
    for (int row = firstRow; row <= lastRow; ++row)
        count += scanSpan(pa, pb, pc, firstColumn, lastColumn, row);
    return count;
}

// Tests the samples of one row from left to right. A triangle is convex, so its samples in a row
// form one run, and the first miss after a hit ends the row. The callback takes the weight of b
// before that of c, the reverse of the order in which sampleInTriangle returns them.
int MeshScanConverter::scanSpan(const kpLinear::Point2Flt& a, const kpLinear::Point2Flt& b,
    const kpLinear::Point2Flt& c, int first, int last, int row)
{
    int count = 0;
    for (int column = first; column <= last; ++column) {
        float alongC, alongB;
        if (sampleInTriangle(toRealSpace(column, row), a, b, c, alongC, alongB)) {
            pointCB_(pointData_, column, row, alongB, alongC);
            ++count;
        } else if (count > 0) {
            break;
        }
    }
    return count;
}

int MeshScanConverter::scanPrecomputedTriangle(const MeshVertex& a, const MeshVertex& b, const MeshVertex& c,
    bool markCorners, const PrecomputedTriangleData& data)
{
    // Corner marks come before the bounds test and are not added to the returned count. They are
    // not clamped to the grid, and the scan below may report the same pixel again.
    if (markCorners) {
        const MeshVertex* corners[3] = {&a, &b, &c};
        // Weights of b and c at each corner: a has neither, b is (1, 0) and c is (0, 1).
        const float weights[3][2] = {{0, 0}, {1, 0}, {0, 1}};
        for (int k = 0; k < 3; ++k) {
            int x, y;
            if (truncatedPixel(toPixelPositionX(corners[k]->x), x) &&
                truncatedPixel(toPixelPositionY(corners[k]->y), y))
                pointCB_(pointData_, x, y, weights[k][0], weights[k][1]);
        }
    }
    if (!sortAndBound(a, b, c))
        return 0;
    const float xMin = std::min({a.x, b.x, c.x});
    const float xMax = std::max({a.x, b.x, c.x});
    const int firstRow = clampedPixel(std::trunc(toPixelPositionY(sorted_[0].y)), maxY_);
    const int lastRow = clampedPixel(std::trunc(toPixelPositionY(sorted_[2].y)), maxY_);
    const int firstColumn = clampedPixel(std::trunc(toPixelPositionX(xMin)), maxX_);
    const int lastColumn = clampedPixel(std::trunc(toPixelPositionX(xMax)), maxX_);
    if (triangleCB_ != nullptr)
        triangleCB_(triangleData_, lastColumn - firstColumn + 1, lastRow - firstRow + 1);

    // Edge functions at the first sample of the box, each the cross product of an edge with the
    // vector to q. With a (0,0), b (1,0), c (0,1) and q (0.25,0.5) they are 0.5, 0.25 and 0.25,
    // summing to twice the area. All three are non-negative only inside a counter-clockwise
    // triangle (x right, y up), so the corners must come in that order.
    const kpLinear::Point2Flt q = toRealSpace(firstColumn, firstRow);
    float eAB = (q.y - a.y) * (b.x - a.x) - (b.y - a.y) * (q.x - a.x);
    float eBC = (q.y - b.y) * (c.x - b.x) - (c.y - b.y) * (q.x - b.x);
    float eCA = (q.y - c.y) * (a.x - c.x) - (a.y - c.y) * (q.x - c.x);
    int count = scanPrecomputedLine(firstColumn, lastColumn, firstRow, eAB, eBC, eCA, data);
    // An edge function is linear, so moving up one row adds a constant to it. The increments in
    // `data` must therefore belong to these very corners and this grid.
    for (int row = firstRow + 1; row <= lastRow; ++row) {
        eAB = float(double(eAB) + data.rowAB);
        eBC = float(double(eBC) + data.rowBC);
        eCA = float(double(eCA) + data.rowCA);
        count += scanPrecomputedLine(firstColumn, lastColumn, row, eAB, eBC, eCA, data);
    }
    return count;
}

// The edge values arrive by copy, so stepping them along the columns leaves the caller's row start
// untouched.
int MeshScanConverter::scanPrecomputedLine(
    int first, int last, int row, double eAB, double eBC, double eCA, const PrecomputedTriangleData& data)
{
    int count = 0;
    for (int column = first; column <= last; ++column) {
        if (eAB >= 0 && eBC >= 0 && eCA >= 0) {
            // The edge opposite a corner carries its weight: CA gives b and AB gives c. In the
            // example above, a denominator of 1 gives 0.25 for b and 0.5 for c.
            pointCB_(pointData_, column, row, float(eCA / data.denominator), float(eAB / data.denominator));
            ++count;
        } else if (count > 0) {
            break;
        }
        eAB += data.columnAB;
        eBC += data.columnBC;
        eCA += data.columnCA;
    }
    return count;
}

void PointScanConverter::scanPoint(const MeshVertex& p)
{
    const float x = toPixelPositionX(p.x);
    const float y = toPixelPositionY(p.y);
    int column, row;
    if (!truncatedPixel(x, column) || !truncatedPixel(y, row))
        return;
    if (complexCB_ == nullptr) {
        pixelCB_(data_, column, row);
        return;
    }
    // The neighbour on the side of the pixel's centre where the point lies; none beyond the grid.
    const auto neighbour = [](float position, int floorPixel, int maxPixel, int& result) {
        // Rounding equals flooring when the fraction is below one half: 4.3 picks pixel 3 and 4.7
        // picks pixel 5. At 0.3 the neighbour would be -1, so there is none and the point is not
        // reported at all.
        const bool lowerHalf = std::roundf(position) == std::floor(position);
        result = lowerHalf ? floorPixel - 1 : floorPixel + 1;
        return result >= 0 && result <= maxPixel;
    };
    const float floorX = std::floor(x), floorY = std::floor(y);
    const int fx = int(floorX), fy = int(floorY);
    int nx, ny;
    if (!neighbour(x, fx, maxX_, nx) || !neighbour(y, fy, maxY_, ny))
        return;
    // An L of three pixels: the horizontal neighbour, the vertical one, and the point's own pixel
    // last. Position (4.3, 7.8) gives (3,7), (4,8) and (4,7).
    int xs[3] = {nx, fx, fx};
    int ys[3] = {fy, ny, fy};
    complexCB_(data_, xs, ys);
}

void LineScanConverter::scanLine(const MeshVertex& a, const MeshVertex& b)
{
    // The walks read the unclamped segment from this member for parameters and slopes, so it has
    // to be set before either of them starts.
    segment_ = kpLinear::ParamLine2(kpLinear::Point2(a.x, a.y), kpLinear::Point2(b.x, b.y));
    if (!finite(a) || !finite(b))
        return;
    const int x0 = clampedPixel(std::trunc(toPixelPositionX(a.x)), maxX_);
    const int y0 = clampedPixel(std::trunc(toPixelPositionY(a.y)), maxY_);
    const int x1 = clampedPixel(std::trunc(toPixelPositionX(b.x)), maxX_);
    const int y1 = clampedPixel(std::trunc(toPixelPositionY(b.y)), maxY_);
    if (complexCB_ == nullptr)
        bresenhamsSimple(x0, y0, x1, y1);
    else
        bresenhamsPrecise(x0, y0, x1, y1);
}

// Projects the pixel's sample point onto the segment. The parameter runs from a (0) to b (1)
// whichever way the walk goes, and the clamp absorbs samples that project beyond an end.
double LineScanConverter::parameterOf(int x, int y) const
{
    const kpLinear::Point2Flt p = toRealSpace(x, y);
    return std::clamp(kpLinear::projectParam(kpLinear::Point2(p.x, p.y), segment_), 0.0, 1.0);
}

namespace {

// The two ends of a walk along its major axis, from the smaller major coordinate to the larger.
struct Walk {
    bool steep;
    bool reversed;
    int startMajor, startMinor, endMajor, endMinor;

    // The longer pixel span becomes the major axis, with x winning a tie, so the minor coordinate
    // moves at most one pixel per step. From (5,2) to (1,3) the walk is not steep, is reversed,
    // and runs from (1,3) to (5,2) with minor direction -1.
    Walk(int x0, int y0, int x1, int y1)
    {
        steep = std::abs(y1 - y0) > std::abs(x1 - x0);
        startMajor = steep ? y0 : x0;
        startMinor = steep ? x0 : y0;
        endMajor = steep ? y1 : x1;
        endMinor = steep ? x1 : y1;
        reversed = startMajor > endMajor;
        if (reversed) {
            std::swap(startMajor, endMajor);
            std::swap(startMinor, endMinor);
        }
    }

    int minorDirection() const { return startMinor < endMinor ? 1 : -1; }
    int x(int major, int minor) const { return steep ? minor : major; }
    int y(int major, int minor) const { return steep ? major : minor; }
};

} // namespace

// Integer error walk: `err` holds the minor advance scaled by 2 * da, and a step is taken once it
// reaches half a pixel. From (0,0) to (4,1), da is 4 and db is 1, so err goes 2, 4, which steps
// and leaves -4. The pixels are (0,0), (1,0), (2,1), (3,1), (4,1).
void LineScanConverter::bresenhamsSimple(int x0, int y0, int x1, int y1)
{
    const Walk walk(x0, y0, x1, y1);
    const int da = walk.endMajor - walk.startMajor;
    const int db = std::abs(walk.endMinor - walk.startMinor);
    int minor = walk.startMinor;
    int err = 0;
    for (int major = walk.startMajor; major <= walk.endMajor; ++major) {
        const int x = walk.x(major, minor), y = walk.y(major, minor);
        pixelCB_(data_, x, y, double(float(parameterOf(x, y))), walk.reversed);
        err += 2 * db;
        if (err >= da) {
            minor += walk.minorDirection();
            err -= 2 * da;
        }
    }
}

void LineScanConverter::bresenhamsPrecise(int x0, int y0, int x1, int y1)
{
    const Walk walk(x0, y0, x1, y1);
    // Sign that makes "towards the segment" come out right for the segment's own direction a to b,
    // which the walk may have reversed.
    const int side = walk.steep ? (y1 >= y0 ? -1 : 1) : (x0 > x1 ? -1 : 1);
    const bool minorChanges = walk.startMinor != walk.endMinor;
    // A constant minor coordinate takes -1 here, so that `stop` below becomes -1, a value the
    // clamped start never equals.
    const int direction = minorChanges ? walk.minorDirection() : -1;
    float majorStep = 0, minorStep = 0, err = 0;
    if (minorChanges) {
        float offset;
        getChangeSteps(walk.startMajor, walk.startMinor, walk.steep, walk.reversed, majorStep, minorStep, offset);
        err = offset * float(-direction);
    }
    const int maxMinor = walk.steep ? maxX_ : maxY_;
    const int stop = direction == 1 ? maxMinor + 1 : -1;
    const kpLinear::Point2Flt a(float(segment_.origin.x), float(segment_.origin.y));
    const kpLinear::Point2 end = segment_.eval(1);
    const kpLinear::Point2Flt b(float(end.x), float(end.y));

    int minor = walk.startMinor;
    // The steps follow the true slope, not the clamped end pixel, so the minor coordinate can run
    // off the grid before the major one ends. `stop` is the first value outside.
    for (int major = walk.startMajor; major <= walk.endMajor && minor != stop; ++major) {
        const int x = walk.x(major, minor), y = walk.y(major, minor);
        const kpLinear::Point2Flt p = toRealSpace(x, y);
        const double t = parameterOf(x, y);
        const float across = (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x);
        // The sign of `across` tells on which side of the segment the sample lies, and the
        // neighbour is taken on the other side, so that the pair brackets the segment. For a flat
        // segment running to the right, a sample above it pairs with the pixel at minor - 1.
        const int neighbour = across > 0 ? minor - side : minor + side;
        if (neighbour >= 0 && neighbour <= maxMinor) {
            int xs[2] = {x, walk.x(major, neighbour)};
            int ys[2] = {y, walk.y(major, neighbour)};
            complexCB_(data_, xs, ys, t, walk.reversed);
        }
        if (minorChanges) {
            err += minorStep;
            if (2 * err >= majorStep) {
                minor += direction;
                err -= majorStep;
            }
        }
    }
}

// Used only when the minor coordinate changes between the end pixels. The major one then changes
// too, so the divisor, dy when steep and dx otherwise, is not zero.
void LineScanConverter::getChangeSteps(
    int major, int minor, bool steep, bool reversed, float& majorStep, float& minorStep, float& offset) const
{
    const double dx = segment_.direction.x, dy = segment_.direction.y;
    // The walk starts at b when it is reversed, so the line is measured from that end.
    const kpLinear::Point2 r = reversed ? segment_.eval(1) : segment_.origin;
    const double columns = maxX_ + 1, rows = maxY_ + 1;
    if (steep) {
        const kpLinear::Point2Flt p = toRealSpace(minor, major);
        majorStep = float(rows * std::abs(dy));
        minorStep = float(columns * std::abs(dx));
        const float across = float(p.x - (r.x + (p.y - r.y) * dx / dy));
        offset = float(columns) * across * majorStep;
    } else {
        const kpLinear::Point2Flt p = toRealSpace(major, minor);
        majorStep = float(columns * std::abs(dx));
        minorStep = float(rows * std::abs(dy));
        const float across = float(p.y - (r.y + (p.x - r.x) * dy / dx));
        offset = float(rows) * across * minorStep;
    }
}

} // namespace kpGeom
