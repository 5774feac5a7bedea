#include <kpMesh/Entity.h>

namespace kpGeom {

EntityModification::~EntityModification() = default;

Entity::~Entity()
{
    // Listeners learn of the end while the entity is still whole.
    deletionSignal_.emit(this);
}

void Entity::modified(EntityModification& modification)
{
    modificationSignal_.emit(modification);
}

} // namespace kpGeom
