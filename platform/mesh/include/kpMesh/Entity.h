#pragma once

#include <kp/Export.h>
#include <kp/Reference.h>
#include <kpRTB/Signal.h>

namespace kpGeom {

class Entity;

/// A change notice of an entity, passed to `Entity::modified` and on to the entity's modification signal.
class KPGEOM_API EntityModification {
public:
    /// A notice of a change of type `type` to `entity`, which must outlive the notice.
    explicit EntityModification(Entity& entity, int type) : entity_(&entity), type_(type) { }
    virtual ~EntityModification();

    /// The entity that changed.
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
    Entity(const Entity&) : kp::ReferenceCount() { } // NOLINT(bugprone-copy-constructor-init): a fresh count
    Entity& operator=(const Entity&) { return *this; }
    /// Emits the deletion signal.
    ~Entity() override;

    /// Tells the listeners of a change. Edits call it after they have changed the entity.
    virtual void modified(EntityModification& modification);

    /// Emitted by `modified` with the notice, and by the destructor with the entity's address. By then the derived
    /// mesh's data is gone: a deletion listener uses the address as a key only.
    kpRTB::SignalArg<EntityModification&>& modificationSignal() { return modificationSignal_; }
    kpRTB::SignalArg<Entity*>& deletionSignal() { return deletionSignal_; }

private:
    kpRTB::SignalArg<EntityModification&> modificationSignal_;
    kpRTB::SignalArg<Entity*> deletionSignal_;
};

} // namespace kpGeom
