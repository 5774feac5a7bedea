#pragma once

// Records the change notices a mesh sends, for tests that check what an edit told its listeners.

#include <kpMesh/MeshModification.h>
#include <kpMesh/TopoMesh.h>
#include <kpRTB/Function.h>
#include <kpRTB/Signal.h>

#include <vector>

namespace kpTest {

/// Keeps a copy of every notice of the meshes it listens to, in the order they came. A copy of an indexed mesh's
/// notice keeps its index maps alive; a half-edge mesh's notice is kept by its type.
class NoticeLog {
public:
    explicit NoticeLog(kpGeom::Entity& mesh) { mesh.modificationSignal().addCallback(new Record(*this), client_); }

    std::vector<kpGeom::MeshModification> meshNotices;
    std::vector<int> topoNoticeTypes;

    int count() const { return static_cast<int>(meshNotices.size() + topoNoticeTypes.size()); }

private:
    struct Record : kpRTB::FunctionArg<kpGeom::EntityModification&> {
        NoticeLog& log;
        explicit Record(NoticeLog& l) : log(l) { }
        void invoke(kpGeom::EntityModification& modification) override
        {
            if (auto* notice = dynamic_cast<kpGeom::MeshModification*>(&modification))
                log.meshNotices.push_back(*notice);
            else
                log.topoNoticeTypes.push_back(modification.getType());
        }
    };

    kpRTB::SignalClient client_;
};

} // namespace kpTest
