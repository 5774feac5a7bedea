/*
 * Keeps a mesh's vertex data as named float channels that share one vertex count, beside a
 * selection of the same size. The constructor puts the positions in first, and allocAttributes and
 * deleteAttributes keep them at index 0 while other channels come and go. Callers view channels as
 * raw floats or small structs, so allocAttributes enforces the component count of the built-in
 * names. resizeVertexArray changes all the arrays together, and a new channel is made at the
 * current count.
 */
#include <kpMesh/PointMesh.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace kpGeom {

namespace {

// The channels whose width the mesh's typed accessors rely on.
int reservedWidth(const kpString::CString& name)
{
    if (name == PointMesh::VerticesName || name == PointMesh::NormalsName)
        return 3;
    if (name == PointMesh::UVsName || name == PointMesh::STsName)
        return 2;
    if (name == PointMesh::ColoursName)
        return 4;
    // Zero marks a name that is not reserved: allocAttributes then accepts whatever component
    // count the caller gives.
    return 0;
}

void checkCount(int count, const char* operation)
{
    if (count < 0)
        throw std::invalid_argument(std::string(operation) + ": negative vertex count " + std::to_string(count));
}

} // namespace

PointMesh::PointMesh(int numVertices, const float* vertices)
{
    // Checked before anything is sized, since a negative count would turn into a huge one when
    // converted to an unsigned size.
    checkCount(numVertices, "PointMesh");
    channels_.push_back(std::make_unique<MeshAttributes>(VerticesName, 3, numVertices));
    selectedVertices_.resize(numVertices);
    numVertices_ = numVertices;
    if (vertices && numVertices > 0)
        std::memcpy(positions().asFloat(), vertices, sizeof(float) * 3 * static_cast<std::size_t>(numVertices));
    positions().clearInvalidRange();
}

PointMesh::PointMesh(const PointMesh& other)
    : Entity(other), numVertices_(other.numVertices_), selectedVertices_(other.selectedVertices_)
{
    // Each channel is cloned, not shared, and keeps its index, so the positions stay first in the
    // copy.
    channels_.reserve(other.channels_.size());
    for (const auto& channel : other.channels_)
        channels_.push_back(std::make_unique<MeshAttributes>(*channel));
}

PointMesh& PointMesh::operator=(const PointMesh& other)
{
    if (this != &other) {
        // Copied aside first, so that a failed allocation leaves this mesh as it was.
        PointMesh copy(other);
        swapPoints(copy);
    }
    return *this;
}

PointMesh::~PointMesh() = default;

// Exchanges the count, the channels and the selection, but not the Entity base. Assignment goes
// through here, so it leaves the target's own Entity part as it is.
void PointMesh::swapPoints(PointMesh& other) noexcept
{
    std::swap(numVertices_, other.numVertices_);
    channels_.swap(other.channels_);
    selectedVertices_.swap(other.selectedVertices_);
}

void PointMesh::resizeVertexArray(int n)
{
    checkCount(n, "PointMesh::resizeVertexArray");
    // Room is made first, so that a failed allocation leaves every array at the old count.
    for (const auto& channel : channels_)
        channel->reserve(n);
    selectedVertices_.resize(n);
    for (const auto& channel : channels_)
        channel->resize(n);
    // Set last, once every array has the new length, so an exception on the way leaves the old
    // count in place.
    numVertices_ = n;
}

void PointMesh::copyVertices(int count, const MeshVertex* vertices)
{
    checkCount(count, "PointMesh::copyVertices");
    if (count > 0 && !vertices)
        throw std::invalid_argument(
            "PointMesh::copyVertices: no vertex array for " + std::to_string(count) + " vertices");
    resizeVertexArray(count);
    if (count > 0) {
        // The destination is asked for after the resize, which may have moved the positions to new
        // storage.
        std::copy(vertices, vertices + count, getVertices());
        positions().invalidateRange(0, count);
    }
}

float* PointMesh::floatsOf(const char* name)
{
    MeshAttributes* channel = getAttributes(name);
    return channel ? channel->asFloat() : nullptr;
}

const float* PointMesh::floatsOf(const char* name) const
{
    const MeshAttributes* channel = getAttributes(name);
    return channel ? channel->asFloat() : nullptr;
}

MeshNormal* PointMesh::allocNormalArray()
{
    // The cast reads each three floats as one MeshNormal, which holds because allocAttributes
    // refuses any other width for this name.
    return reinterpret_cast<MeshNormal*>(allocAttributes(NormalsName, 3).asFloat());
}

bool PointMesh::getNormalsComputed() const
{
    const MeshAttributes* normals = getAttributes(NormalsName);
    return normals && normals->isComputed();
}

void PointMesh::setNormalsComputed(bool computed)
{
    if (MeshAttributes* normals = getAttributes(NormalsName))
        normals->setComputed(computed);
}

MeshUV* PointMesh::allocUVArray()
{
    return allocAttributes(UVsName, 2).asMeshUV();
}

MeshUV* PointMesh::allocSTArray()
{
    return allocAttributes(STsName, 2).asMeshUV();
}

float* PointMesh::allocColourArray()
{
    return allocAttributes(ColoursName, 4).asFloat();
}

MeshAttributes* PointMesh::getAttributes(int index)
{
    // Indices follow the order of creation, and deleting a channel moves those after it down by
    // one. An index out of range gives null.
    return index >= 0 && index < channels_.size() ? channels_[index].get() : nullptr;
}

const MeshAttributes* PointMesh::getAttributes(int index) const
{
    return index >= 0 && index < channels_.size() ? channels_[index].get() : nullptr;
}

MeshAttributes* PointMesh::getAttributes(const kpString::CString& name)
{
    return const_cast<MeshAttributes*>(std::as_const(*this).getAttributes(name));
}

const MeshAttributes* PointMesh::getAttributes(const kpString::CString& name) const
{
    for (const auto& channel : channels_)
        if (channel->getName() == name)
            return channel.get();
    return nullptr;
}

MeshAttributeNames PointMesh::getAttributeNames() const
{
    MeshAttributeNames names;
    for (const auto& channel : channels_)
        names.insert(channel->getName());
    return names;
}

// Finds or makes a channel. A channel of that name and width is returned with its contents kept;
// one of another width is replaced by a new channel at the same index, and pointers into the old
// one dangle. For example, asking for UVsName with 3 components throws, because its width is fixed
// at 2.
MeshAttributes& PointMesh::allocAttributes(const kpString::CString& name, int components)
{
    const int width = reservedWidth(name);
    if (width != 0 && components != width)
        throw std::invalid_argument("PointMesh::allocAttributes: channel \"" + name.str() + "\" has " +
            std::to_string(width) + " components, not " + std::to_string(components));
    const auto found = std::find_if(
        channels_.begin(), channels_.end(), [&](const auto& channel) { return channel->getName() == name; });
    if (found != channels_.end() && (*found)->getNumComponents() == components)
        return **found;
    // Made before the old channel is let go, so a failed allocation leaves the mesh unchanged.
    auto fresh = std::make_unique<MeshAttributes>(name, components, numVertices_);
    fresh->clearInvalidRange();
    if (found != channels_.end()) {
        *found = std::move(fresh);
        return **found;
    }
    channels_.push_back(std::move(fresh));
    return *channels_.back();
}

void PointMesh::deleteAttributes(const kpString::CString& name)
{
    if (name == VerticesName)
        throw std::invalid_argument("PointMesh::deleteAttributes: the positions cannot be deleted");
    const auto found = std::find_if(
        channels_.begin(), channels_.end(), [&](const auto& channel) { return channel->getName() == name; });
    // A name that is not found is ignored.
    if (found != channels_.end())
        channels_.erase(found);
}

std::span<const float> PointMesh::vertexCoordinates() const
{
    // The count is widened before it is multiplied: 800,000,000 vertices have 2,400,000,000
    // coordinates, more than a 32-bit int holds.
    return {positions().asFloat(), 3 * static_cast<std::size_t>(numVertices_)};
}

} // namespace kpGeom
