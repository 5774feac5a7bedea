#include <kp/RBTreeImpl.h>

#include <cassert>
#include <stdexcept>
#include <utility>

namespace kp {

namespace {

using Node = RBTreeImpl::Node;

char* valueOf(const Node* node, const NodeTypeUtil* type)
{
    return reinterpret_cast<char*>(const_cast<Node*>(node)) + type->valueOffset;
}

bool isBlack(const Node* node)
{
    return !node || !node->red;
}

Node* minimum(Node* node)
{
    while (node->left)
        node = node->left;
    return node;
}

Node* maximum(Node* node)
{
    while (node->right)
        node = node->right;
    return node;
}

} // namespace

RBTreeImpl::RBTreeImpl(const TypeUtil* type) noexcept
    : nodes_(type->nodeSize, nodesPerBlock, type->nodeAlignment), type_(type)
{
    resetHeader();
}

RBTreeImpl::RBTreeImpl(const RBTreeImpl& other) : RBTreeImpl(other.type_)
{
    if (!other.root())
        return;
    try {
        cloneSubtree(other.root(), &header_, &header_.parent);
    } catch (...) {
        destroyValues(header_.parent);
        nodes_.releaseAll();
        resetHeader();
        throw;
    }
    header_.left = minimum(header_.parent);
    header_.right = maximum(header_.parent);
    size_ = other.size_;
}

RBTreeImpl::RBTreeImpl(RBTreeImpl&& other) noexcept : RBTreeImpl(other.type_)
{
    swap(other);
}

RBTreeImpl::~RBTreeImpl()
{
    destroyValues(header_.parent);
}

void RBTreeImpl::copyFrom(const RBTreeImpl& other)
{
    if (this == &other)
        return;
    RBTreeImpl copy(other);
    swap(copy);
}

void RBTreeImpl::moveFrom(RBTreeImpl& other) noexcept
{
    if (this == &other)
        return;
    clear();
    swap(other);
}

void RBTreeImpl::clear() noexcept
{
    destroyValues(header_.parent);
    nodes_.releaseAll();
    resetHeader();
}

void RBTreeImpl::swap(RBTreeImpl& other) noexcept
{
    if (this == &other)
        return;
    std::swap(header_, other.header_);
    std::swap(size_, other.size_);
    nodes_.swap(other.nodes_);
    std::swap(type_, other.type_);
    relinkHeader();
    other.relinkHeader();
}

void RBTreeImpl::insertAndRebalance(Node* node, Node* parent, bool left) noexcept
{
    node->left = nullptr;
    node->right = nullptr;
    node->parent = parent;
    node->red = true;
    if (parent == &header_) {
        assert(size_ == 0);
        header_.parent = node;
        header_.left = node;
        header_.right = node;
    } else if (left) {
        assert(!parent->left);
        parent->left = node;
        if (parent == header_.left)
            header_.left = node;
    } else {
        assert(!parent->right);
        parent->right = node;
        if (parent == header_.right)
            header_.right = node;
    }
    ++size_;

    // A red node under a red parent: recolour while the uncle is red, else rotate once or twice.
    while (node != header_.parent && node->parent->red) {
        Node* up = node->parent;
        Node* grand = up->parent;
        if (up == grand->left) {
            Node* uncle = grand->right;
            if (!isBlack(uncle)) {
                up->red = false;
                uncle->red = false;
                grand->red = true;
                node = grand;
                continue;
            }
            if (node == up->right) {
                node = up;
                rotateLeft(node);
                up = node->parent;
            }
            up->red = false;
            grand->red = true;
            rotateRight(grand);
        } else {
            Node* uncle = grand->left;
            if (!isBlack(uncle)) {
                up->red = false;
                uncle->red = false;
                grand->red = true;
                node = grand;
                continue;
            }
            if (node == up->left) {
                node = up;
                rotateRight(node);
                up = node->parent;
            }
            up->red = false;
            grand->red = true;
            rotateLeft(grand);
        }
    }
    header_.parent->red = false;
}

RBTreeImpl::Node* RBTreeImpl::eraseNode(Node* node) noexcept
{
    assert(node != &header_ && size_ > 0);
    Node* successor = Node::next(node);
    // The end nodes are found before the links change: the leftmost's successor and the rightmost's predecessor.
    if (node == header_.left)
        header_.left = successor;
    if (node == header_.right)
        header_.right = node->left ? maximum(node->left) : node->parent;

    // The node that leaves its place is `node` itself when it has at most one child, else its successor, which
    // then takes over `node`'s place and colour. `child` moves up into the vacated place under `childParent`.
    Node* child;
    Node* childParent;
    bool removedRed;
    if (!node->left || !node->right) {
        child = node->left ? node->left : node->right;
        childParent = node->parent;
        removedRed = node->red;
        replaceChild(node, child);
    } else {
        Node* next = minimum(node->right);
        removedRed = next->red;
        child = next->right;
        if (next->parent == node) {
            childParent = next;
        } else {
            childParent = next->parent;
            replaceChild(next, child);
            next->right = node->right;
            next->right->parent = next;
        }
        replaceChild(node, next);
        next->left = node->left;
        next->left->parent = next;
        next->red = node->red;
    }
    --size_;
    if (!removedRed)
        rebalanceAfterErase(child, childParent);

    if (type_->destroyValue)
        type_->destroyValue(valueOf(node, type_));
    freeNode(node);
    return successor;
}

[[noreturn]] void RBTreeImpl::throwTooLong()
{
    throw std::length_error("kp::map: more elements than the tree can count");
}

void RBTreeImpl::resetHeader() noexcept
{
    header_.left = &header_;
    header_.right = &header_;
    header_.parent = nullptr;
    // Red, so that the header can be told from the root (always black) when stepping back from the end.
    header_.red = true;
    size_ = 0;
}

void RBTreeImpl::relinkHeader() noexcept
{
    if (header_.parent) {
        header_.parent->parent = &header_;
    } else {
        header_.left = &header_;
        header_.right = &header_;
    }
}

void RBTreeImpl::destroyValues(Node* subtree) noexcept
{
    if (!type_->destroyValue)
        return;
    // Recursion follows right children only, so its depth is bounded by the height.
    for (Node* node = subtree; node; node = node->left) {
        destroyValues(node->right);
        type_->destroyValue(valueOf(node, type_));
    }
}

// Copies the subtree at `source` into `*link` under `parent`. Each node is linked as soon as it exists, so that
// a copy that fails midway leaves a well-formed partial tree for the caller to destroy.
void RBTreeImpl::cloneSubtree(const Node* source, Node* parent, Node** link)
{
    // Recursion follows right children only, so its depth is bounded by the height.
    for (; source; source = source->left) {
        Node* copy = cloneNode(source, parent);
        *link = copy;
        if (source->right)
            cloneSubtree(source->right, copy, &copy->right);
        parent = copy;
        link = &copy->left;
    }
}

RBTreeImpl::Node* RBTreeImpl::cloneNode(const Node* source, Node* parent)
{
    Node* copy = static_cast<Node*>(nodes_.allocate());
    try {
        type_->copyValue(valueOf(copy, type_), valueOf(source, type_));
    } catch (...) {
        freeNode(copy);
        throw;
    }
    copy->left = nullptr;
    copy->right = nullptr;
    copy->parent = parent;
    copy->red = source->red;
    return copy;
}

void RBTreeImpl::rotateLeft(Node* node) noexcept
{
    Node* up = node->right;
    node->right = up->left;
    if (up->left)
        up->left->parent = node;
    replaceChild(node, up);
    up->left = node;
    node->parent = up;
}

void RBTreeImpl::rotateRight(Node* node) noexcept
{
    Node* up = node->left;
    node->left = up->right;
    if (up->right)
        up->right->parent = node;
    replaceChild(node, up);
    up->right = node;
    node->parent = up;
}

// Puts `replacement` (may be null) where `node` hangs under its parent, or at the root.
void RBTreeImpl::replaceChild(Node* node, Node* replacement) noexcept
{
    Node* parent = node->parent;
    if (parent == &header_)
        header_.parent = replacement;
    else if (node == parent->left)
        parent->left = replacement;
    else
        parent->right = replacement;
    if (replacement)
        replacement->parent = parent;
}

// Restores equal black heights after a black node left the place now held by `child` (may be null) under
// `parent`: the missing black is pushed up the tree or absorbed by a rotation at the sibling.
void RBTreeImpl::rebalanceAfterErase(Node* child, Node* parent) noexcept
{
    while (child != header_.parent && isBlack(child)) {
        if (child == parent->left) {
            Node* sibling = parent->right;
            if (sibling->red) {
                sibling->red = false;
                parent->red = true;
                rotateLeft(parent);
                sibling = parent->right;
            }
            if (isBlack(sibling->left) && isBlack(sibling->right)) {
                sibling->red = true;
                child = parent;
                parent = child->parent;
                continue;
            }
            if (isBlack(sibling->right)) {
                sibling->left->red = false;
                sibling->red = true;
                rotateRight(sibling);
                sibling = parent->right;
            }
            sibling->red = parent->red;
            parent->red = false;
            sibling->right->red = false;
            rotateLeft(parent);
        } else {
            Node* sibling = parent->left;
            if (sibling->red) {
                sibling->red = false;
                parent->red = true;
                rotateRight(parent);
                sibling = parent->left;
            }
            if (isBlack(sibling->left) && isBlack(sibling->right)) {
                sibling->red = true;
                child = parent;
                parent = child->parent;
                continue;
            }
            if (isBlack(sibling->left)) {
                sibling->right->red = false;
                sibling->red = true;
                rotateLeft(sibling);
                sibling = parent->left;
            }
            sibling->red = parent->red;
            parent->red = false;
            sibling->left->red = false;
            rotateRight(parent);
        }
        child = header_.parent;
        break;
    }
    if (child)
        child->red = false;
}

} // namespace kp
