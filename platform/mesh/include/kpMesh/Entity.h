#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpRTB/Signal.h>

namespace kpGeom {

class Entity;

/// A change notice of an entity, passed to `Entity::modified` and on to the entity's modification signal.
class KPGEOM_API EntityModification {
public:
    explicit EntityModification(Entity& entity, int type) : entity_(&entity), type_(type) { }
    virtual ~EntityModification();

    Entity* getEntity() const { return entity_; }
    /// What changed; each kind of entity says what its values mean.
    int getType() const { return type_; }

private:
    Entity* entity_;
    int type_;
};

/// A shared object that tells listeners when it changes and when it goes: the meshes.
///
/// Caches and other listeners connect to `modificationSignal` and `deletionSignal`. Copying an entity copies
/// neither its connections nor its reference count.
class KPGEOM_API Entity : public kp::ReferenceCount {
public:
    Entity() = default;
    Entity(const Entity&) : kp::ReferenceCount() { }
    Entity& operator=(const Entity&) { return *this; }
    /// Emits the deletion signal.
    ~Entity() override;

    /// Tells the listeners of a change. Edits call it after they have changed the entity.
    virtual void modified(EntityModification& modification);

    kpRTB::SignalArg<EntityModification&>& modificationSignal() { return modificationSignal_; }
    kpRTB::SignalArg<Entity*>& deletionSignal() { return deletionSignal_; }

private:
    kpRTB::SignalArg<EntityModification&> modificationSignal_;
    kpRTB::SignalArg<Entity*> deletionSignal_;
};

} // namespace kpGeom
