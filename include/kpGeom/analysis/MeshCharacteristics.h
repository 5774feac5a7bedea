#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpGeom/analysis/MeshDihedralAngles.h>
#include <kpGeom/analysis/MeshDuplicateTris.h>
#include <kpGeom/analysis/MeshManifold.h>
#include <kpGeom/core/MeshCache.h>
#include <kpMesh/BitVector.h>
#include <kpMesh/CompactMesh.h>

#include <memory>

namespace kpGeom {

/// The quality tests of one mesh and their remembered outcomes: which tests ran, which passed, and the result of
/// each. A test that ran is not run again until `reset`, so a caller may ask the same question often at the cost
/// of one run. Adjacency and octrees come from a mesh cache.
///
/// The mesh is kept by reference and must outlive this object. After any change of the mesh call `reset(allTests)`;
/// until then the outcomes describe the old mesh. Used by one thread at a time; the tests run their own parallel
/// loops.
class KPGEOM_API MeshCharacteristics : public kp::ReferenceCount {
public:
    /// The tests, as bits of a mask.
    enum Test {
        /// No duplicate and no degenerate triangle (`meshDuplicateTris`).
        GoodTriangles = 1,
        /// No bad vertex and no bad edge (`meshManifold`).
        Manifold = 2,
        /// `meshOriented` holds.
        Oriented = 4,
        /// No two triangles cross (`MeshIntersect::selfIntersect`).
        NonIntersecting = 8,
        /// No edge with a dihedral angle at or below the requested angle (`meshFindAnglesLessThan`).
        GoodAngles = 16,
        /// No duplicate and no triangle with two equal corner indices; geometrically degenerate ones are allowed.
        TopoGoodTriangles = 32,
    };
    static constexpr int allTests = 63;

    /// Tests `mesh` with adjacency and octrees from a cache of its own.
    explicit MeshCharacteristics(const CompactMesh& mesh);
    /// A copy tests the same mesh with nothing performed yet. It uses the source's cache when the source was
    /// given one, a cache of its own otherwise.
    MeshCharacteristics(const MeshCharacteristics& other);
    MeshCharacteristics& operator=(const MeshCharacteristics&) = delete;
    ~MeshCharacteristics() override;

    /// Whether the test passes (see `Test`). A test runs on the first call after construction or `reset` and its
    /// outcome is remembered; later calls cost nothing. A run costs what its test costs (see the test's header).
    bool checkGoodTriangles() { return check(GoodTriangles) != 0; }
    bool checkManifold() { return check(Manifold) != 0; }
    bool checkNonIntersecting() { return check(NonIntersecting) != 0; }
    bool checkOriented() { return check(Oriented) != 0; }
    bool checkTopoGoodTriangles() { return check(TopoGoodTriangles) != 0; }
    /// Whether no edge has a dihedral angle of at most `degrees`. Runs the search again when the angle differs
    /// from that of the last run (a NaN angle always differs).
    bool checkGoodAngles(double degrees);

    /// Forgets the outcomes and results of the tests in `mask`. The two triangle tests share one result, so
    /// either forgets both.
    void reset(int mask);

    /// The cache the tests take adjacency and octrees from: the one set with `setCache`, or a cache of its own.
    MeshCache& getCache() { return *cache_; }
    /// Uses `cache`, which must outlive this object, from now on; a cache of its own is deleted.
    void setCache(MeshCache& cache);

    /// The tests that passed, and those that ran, since construction or their `reset`, as masks of `Test` bits.
    int getTestsPassed() const { return passed_; }
    int getTestsPerformed() const { return performed_; }

    /// The results of the tests; each requires that its test was performed and not reset since.
    const MeshManifoldResult& getManifoldResult() const;
    const MeshDuplicateTrisResult& getDuplicateTrisResult() const;
    const MeshDihedralAnglesResult& getGoodAnglesResult() const;

    /// One bit per triangle that crosses another; empty unless the last non-intersection test found crossings.
    const BitVector& getIntersectingTriangles() const { return intersecting_; }

    /// After the manifold test: the bad vertices, and the bad edges.
    int getNumNonManifoldVertices() const;
    int getNumNonManifoldEdges() const;
    /// After the good-angles test: two triangles per listed edge.
    int getNumFoldedTriangles() const;
    /// After a triangle test: the triangles in any list of the duplicate result, each once.
    int getNumBadTriangles();

private:
    int check(int mask);
    void runManifold();
    void runOriented();
    void runTriangles(bool good);
    void runGoodAngles();
    bool computeIntersection();

    const CompactMesh* mesh_;
    std::unique_ptr<MeshCache> ownedCache_;
    MeshCache* cache_;
    int passed_ = 0;
    int performed_ = 0;
    double lastAngle_ = 15.0;
    double requestedAngle_ = 15.0;
    std::unique_ptr<MeshManifoldResult> manifold_;
    std::unique_ptr<MeshDuplicateTrisResult> duplicates_;
    std::unique_ptr<MeshDihedralAnglesResult> angles_;
    BitVector intersecting_;
    int badTriangles_ = -1;
};

} // namespace kpGeom
