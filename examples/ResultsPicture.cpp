// Draws the README's picture from the meshes that `RepairAndFlatten --steps DIR` keeps, as a binary PPM image of
// five panels: the input with its faulty triangles in red; repaired and filled, the new triangles in orange;
// decimated; the texture layout in the plane, its boundary (the seam) in red; the flattened mesh with a checker
// texture by its texture coordinates.
//
//     ResultsPicture DIR picture.ppm

#include <kpGeom/io/ObjStreamReader.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace kpGeom;

namespace {

constexpr int panelSize = 256;
constexpr int supersampling = 3;
constexpr int panels = 5;

using Rgb = std::array<double, 3>;
constexpr Rgb background {245, 245, 245};
constexpr Rgb surface {138, 160, 190};
constexpr Rgb inside {60, 64, 74};
constexpr Rgb faulty {205, 45, 45};
constexpr Rgb added {245, 175, 60};
constexpr Rgb seam {215, 30, 30};
constexpr Rgb checkerDark {40, 70, 130};
constexpr Rgb checkerLight {235, 235, 225};

struct Vec {
    double x, y, z;
};
Vec operator-(Vec a, Vec b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
double dot(Vec a, Vec b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec cross(Vec a, Vec b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A square canvas drawn at `supersampling` times the panel's size, with a depth buffer.
class Canvas {
public:
    Canvas() : size_(panelSize * supersampling), colour_(size_ * size_, background), depth_(size_ * size_, 1e300) { }

    int size() const { return size_; }

    // Fills the triangle of screen points (x, y, depth); `shade` gives the colour at barycentric weights and the
    // distances in pixels to the three edges (opposite corner 0, 1, 2).
    void fill(const std::array<Vec, 3>& p, const std::function<Rgb(const Vec&, const Vec&)>& shade)
    {
        const double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
        if (std::abs(area) < 1e-12)
            return;
        double length[3];
        for (int k = 0; k < 3; ++k)
            length[k] = std::hypot(p[(k + 2) % 3].x - p[(k + 1) % 3].x, p[(k + 2) % 3].y - p[(k + 1) % 3].y);
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].x, p[1].x, p[2].x}))));
        const int x1 = std::min(size_ - 1, static_cast<int>(std::ceil(std::max({p[0].x, p[1].x, p[2].x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[0].y, p[1].y, p[2].y}))));
        const int y1 = std::min(size_ - 1, static_cast<int>(std::ceil(std::max({p[0].y, p[1].y, p[2].y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5;
                const double py = y + 0.5;
                Vec w;
                w.x = ((p[1].x - px) * (p[2].y - py) - (p[1].y - py) * (p[2].x - px)) / area;
                w.y = ((p[2].x - px) * (p[0].y - py) - (p[2].y - py) * (p[0].x - px)) / area;
                w.z = 1 - w.x - w.y;
                if (w.x < 0 || w.y < 0 || w.z < 0)
                    continue;
                const double z = w.x * p[0].z + w.y * p[1].z + w.z * p[2].z;
                double& nearest = depth_[y * size_ + x];
                if (z >= nearest)
                    continue;
                nearest = z;
                const double twiceArea = std::abs(area);
                const Vec distance {
                    w.x * twiceArea / length[0], w.y * twiceArea / length[1], w.z * twiceArea / length[2]};
                colour_[y * size_ + x] = shade(w, distance);
            }
    }

    // The panel at its own size, each pixel the mean of its samples, into the picture's rows.
    void paste(std::vector<unsigned char>& picture, int panel) const
    {
        const int width = panels * panelSize;
        for (int y = 0; y < panelSize; ++y)
            for (int x = 0; x < panelSize; ++x)
                for (int c = 0; c < 3; ++c) {
                    double sum = 0;
                    for (int sy = 0; sy < supersampling; ++sy)
                        for (int sx = 0; sx < supersampling; ++sx)
                            sum += colour_[(y * supersampling + sy) * size_ + x * supersampling + sx][c];
                    const double mean = sum / (supersampling * supersampling);
                    picture[3 * (y * width + panel * panelSize + x) + c] =
                        static_cast<unsigned char>(std::clamp(mean, 0.0, 255.0));
                }
    }

private:
    int size_;
    std::vector<Rgb> colour_;
    std::vector<double> depth_;
};

Rgb mix(const Rgb& a, const Rgb& b, double t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

Rgb scaled(const Rgb& a, double s)
{
    return {a[0] * s, a[1] * s, a[2] * s};
}

// How much of an edge line covers a sample at `distance` pixels from it.
double line(double distance, double halfWidth)
{
    return std::clamp(halfWidth + 0.5 - distance, 0.0, 1.0);
}

// Undirected edges used by one triangle only, by the corner opposite them: bit k of `open[t]` is edge k.
std::vector<int> openEdges(const CompactMesh& mesh)
{
    std::map<std::pair<int, int>, int> uses;
    auto key = [](int a, int b) { return std::make_pair(std::min(a, b), std::max(a, b)); };
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            ++uses[key(mesh.getTriangles()[t][(k + 1) % 3], mesh.getTriangles()[t][(k + 2) % 3])];
    std::vector<int> open(mesh.getNumTriangles(), 0);
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            if (uses[key(mesh.getTriangles()[t][(k + 1) % 3], mesh.getTriangles()[t][(k + 2) % 3])] == 1)
                open[t] |= 1 << k;
    return open;
}

// Triangles that share a directed edge with another: doubled triangles, and those wound against a neighbour.
std::vector<char> faultyTriangles(const CompactMesh& mesh)
{
    std::map<std::pair<int, int>, int> uses;
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            ++uses[{mesh.getTriangles()[t][k], mesh.getTriangles()[t][(k + 1) % 3]}];
    std::vector<char> faults(mesh.getNumTriangles(), 0);
    for (int t = 0; t < mesh.getNumTriangles(); ++t)
        for (int k = 0; k < 3; ++k)
            faults[t] |= uses[{mesh.getTriangles()[t][k], mesh.getTriangles()[t][(k + 1) % 3]}] > 1;
    return faults;
}

// An orthographic view from the side at angle `yaw` about the vertical axis (0 looks along +y), slightly from
// above, that fits the first mesh it is given.
class View {
public:
    View(const CompactMesh& mesh, double yaw)
    {
        Vec low {1e300, 1e300, 1e300};
        Vec high {-1e300, -1e300, -1e300};
        for (int v = 0; v < mesh.getNumVertices(); ++v) {
            const MeshVertex& p = mesh.getVertices()[v];
            low = {std::min(low.x, double(p.x)), std::min(low.y, double(p.y)), std::min(low.z, double(p.z))};
            high = {std::max(high.x, double(p.x)), std::max(high.y, double(p.y)), std::max(high.z, double(p.z))};
        }
        centre_ = {(low.x + high.x) / 2, (low.y + high.y) / 2, (low.z + high.z) / 2};
        for (int v = 0; v < mesh.getNumVertices(); ++v) {
            const MeshVertex& p = mesh.getVertices()[v];
            const Vec d = Vec {p.x, p.y, p.z} - centre_;
            radius_ = std::max(radius_, std::sqrt(dot(d, d)));
        }
        constexpr double pitch = 0.45;
        // The eye looks along -forward; right and up span the screen.
        forward_ = {std::cos(pitch) * std::sin(yaw), -std::cos(pitch) * std::cos(yaw), std::sin(pitch)};
        right_ = {std::cos(yaw), std::sin(yaw), 0};
        up_ = cross(forward_, right_);
    }

    // Screen position in samples, and depth (smaller is nearer).
    Vec project(const MeshVertex& p, int size) const
    {
        const Vec d = Vec {p.x, p.y, p.z} - centre_;
        const double scale = radius_ > 0 ? 0.5 * size / (1.06 * radius_) : 1;
        return {size / 2.0 + dot(d, right_) * scale, size / 2.0 - dot(d, up_) * scale, -dot(d, forward_)};
    }
    // Toward the eye.
    Vec towardEye() const { return forward_; }

private:
    Vec centre_ {0, 0, 0};
    double radius_ = 0;
    Vec forward_ {0, -1, 0};
    Vec right_ {1, 0, 0};
    Vec up_ {0, 0, 1};
};

// Draws `mesh` lit from the eye; `colourOf(t, w)` gives the colour of triangle t at barycentric weights w. Back
// faces, seen through holes, are dark unless the triangle has a colour other than `surface`.
// With `edges` the edges are drawn darker; with `seams`, the open edges in red.
void drawMesh(Canvas& canvas, const View& view, const CompactMesh& mesh, bool edges, bool seams,
    const std::function<Rgb(int, const Vec&)>& colourOf)
{
    const std::vector<int> open = openEdges(mesh);
    const double lineWidth = 0.45 * supersampling;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshTriangle& tri = mesh.getTriangles()[t];
        std::array<Vec, 3> screen;
        std::array<Vec, 3> world;
        for (int k = 0; k < 3; ++k) {
            screen[k] = view.project(mesh.getVertices()[tri[k]], canvas.size());
            const MeshVertex& p = mesh.getVertices()[tri[k]];
            world[k] = {p.x, p.y, p.z};
        }
        const Vec normal = cross(world[1] - world[0], world[2] - world[0]);
        const double length = std::sqrt(dot(normal, normal));
        if (length == 0)
            continue;
        const double facing = dot(normal, view.towardEye()) / length;
        canvas.fill(screen, [&](const Vec& w, const Vec& distance) {
            // A marked triangle shows on both sides: a flipped one faces inward.
            const Rgb base = colourOf(t, w);
            Rgb colour = facing > 0 || base != surface ? scaled(base, 0.35 + 0.65 * std::abs(facing))
                                                       : scaled(inside, 0.6 - 0.4 * facing);
            const double d[3] = {distance.x, distance.y, distance.z};
            for (int k = 0; k < 3; ++k) {
                if (seams && (open[t] >> k & 1))
                    colour = mix(colour, seam, line(d[k], 1.6 * lineWidth));
                else if (edges)
                    colour = mix(colour, scaled(colour, 0.55), line(d[k], lineWidth));
            }
            return colour;
        });
    }
}

// Draws the texture layout of `mesh` in the unit square, its open edges in red.
void drawLayout(Canvas& canvas, const CompactMesh& mesh)
{
    const std::vector<int> open = openEdges(mesh);
    const MeshUV* uvs = mesh.getUVs();
    const double margin = 0.06 * canvas.size();
    const double scale = canvas.size() - 2 * margin;
    const double lineWidth = 0.45 * supersampling;
    for (int t = 0; t < mesh.getNumTriangles(); ++t) {
        std::array<Vec, 3> screen;
        for (int k = 0; k < 3; ++k) {
            const MeshUV& uv = uvs[mesh.getTriangles()[t][k]];
            screen[k] = {margin + uv.u * scale, canvas.size() - margin - uv.v * scale, 0};
        }
        canvas.fill(screen, [&](const Vec&, const Vec& distance) {
            Rgb colour = mix(surface, checkerLight, 0.55);
            const double d[3] = {distance.x, distance.y, distance.z};
            for (int k = 0; k < 3; ++k)
                colour = (open[t] >> k & 1) ? mix(colour, seam, line(d[k], 1.6 * lineWidth))
                                            : mix(colour, scaled(surface, 0.6), line(d[k], lineWidth));
            return colour;
        });
    }
}

bool read(CompactMesh& mesh, const std::string& file, bool uvs)
{
    if (meshReadObj(mesh, file.c_str(), uvs, ObjFileUnitsType::Centimeters) && (!uvs || mesh.getUVs()))
        return true;
    std::fprintf(stderr, "%s: cannot read a mesh%s from this file\n", file.c_str(), uvs ? " with UVs" : "");
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ResultsPicture DIR picture.ppm\n");
        return 2;
    }
    const std::string folder = argv[1];
    CompactMesh input, repaired, filled, decimated, flattened;
    if (!read(input, folder + "/1-input.obj", false) || !read(repaired, folder + "/2-repaired.obj", false) ||
        !read(filled, folder + "/3-filled.obj", false) || !read(decimated, folder + "/4-decimated.obj", false) ||
        !read(flattened, folder + "/5-flattened.obj", true))
        return 1;

    const View view(input, 0.55);
    // The textured mesh is seen from the side of its seam, the mean of its open edges' ends.
    double seamX = 0;
    double seamY = 0;
    {
        const std::vector<int> open = openEdges(flattened);
        for (int t = 0; t < flattened.getNumTriangles(); ++t)
            for (int k = 0; k < 3; ++k)
                if (open[t] >> k & 1) {
                    const MeshVertex& p = flattened.getVertices()[flattened.getTriangles()[t][(k + 1) % 3]];
                    seamX += p.x;
                    seamY += p.y;
                }
    }
    const View seamView(flattened, std::atan2(seamX, -seamY) + 0.35);
    std::vector<unsigned char> picture(3 * panels * panelSize * panelSize);
    {
        Canvas canvas;
        const std::vector<char> faults = faultyTriangles(input);
        drawMesh(canvas, view, input, true, false, [&](int t, const Vec&) { return faults[t] ? faulty : surface; });
        canvas.paste(picture, 0);
    }
    {
        // The fill appends its triangles after those of the repaired mesh.
        Canvas canvas;
        const int kept = repaired.getNumTriangles();
        drawMesh(canvas, view, filled, true, false, [&](int t, const Vec&) { return t >= kept ? added : surface; });
        canvas.paste(picture, 1);
    }
    {
        Canvas canvas;
        drawMesh(canvas, view, decimated, true, false, [&](int, const Vec&) { return surface; });
        canvas.paste(picture, 2);
    }
    {
        Canvas canvas;
        drawLayout(canvas, flattened);
        canvas.paste(picture, 3);
    }
    {
        Canvas canvas;
        constexpr int squares = 24;
        const MeshUV* uvs = flattened.getUVs();
        drawMesh(canvas, seamView, flattened, false, true, [&](int t, const Vec& w) {
            const MeshTriangle& tri = flattened.getTriangles()[t];
            const double u = w.x * uvs[tri[0]].u + w.y * uvs[tri[1]].u + w.z * uvs[tri[2]].u;
            const double v = w.x * uvs[tri[0]].v + w.y * uvs[tri[1]].v + w.z * uvs[tri[2]].v;
            const bool dark =
                (static_cast<int>(std::floor(u * squares)) + static_cast<int>(std::floor(v * squares))) & 1;
            return dark ? checkerDark : checkerLight;
        });
        canvas.paste(picture, 4);
    }

    std::FILE* out = std::fopen(argv[2], "wb");
    if (!out) {
        std::fprintf(stderr, "%s: cannot write the picture\n", argv[2]);
        return 1;
    }
    std::fprintf(out, "P6\n%d %d\n255\n", panels * panelSize, panelSize);
    const bool written = std::fwrite(picture.data(), 1, picture.size(), out) == picture.size();
    return std::fclose(out) == 0 && written ? 0 : 1;
}
