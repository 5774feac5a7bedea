#include <kpUtil/Progress.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace kpUtil {

namespace {

// Guards the links, spans, fractions, captions and report flags of every progress tree. Trees are small and
// sets are coarse, so one lock costs less than keeping per-tree locks consistent while children move.
// Made on first use: not every standard library can make a mutex before the program's own code runs, and a
// host may load the library while other static objects are made.
std::mutex& treeMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

Progress::Progress() = default;

Progress::~Progress()
{
    std::unique_lock lock(treeMutex());
    Progress* risen = nullptr;
    if (parent_) {
        risen = finishPhaseLocked();
        detachLocked();
    }
    for (Progress* child : children_)
        child->parent_ = nullptr;
    children_.clear();
    if (risen) {
        // A destructor cannot pass the host's exception on; the next report tells the same state.
        try {
            tellLocked(risen, lock);
        } catch (...) {
        }
    }
}

void Progress::set(double fraction)
{
    if (std::isnan(fraction))
        return;
    fraction = std::clamp(fraction, 0.0, 1.0);
    std::unique_lock lock(treeMutex());
    if (fraction <= fraction_)
        return;
    if (Progress* root = raiseLocked(fraction))
        tellLocked(root, lock);
}

double Progress::fraction() const
{
    std::lock_guard lock(treeMutex());
    return fraction_;
}

void Progress::setCaption(const char* caption)
{
    std::unique_lock lock(treeMutex());
    caption_ = caption ? caption : "";
    Progress* root = rootLocked();
    root->lastCaption_ = caption_;
    tellLocked(root, lock);
}

std::string Progress::caption() const
{
    std::lock_guard lock(treeMutex());
    return caption_;
}

void Progress::cancel()
{
    std::lock_guard lock(treeMutex());
    cancelLocked();
}

void Progress::subPhase(double weight, Progress& child)
{
    std::unique_lock lock(treeMutex());
    for (const Progress* p = this; p; p = p->parent_)
        if (p == &child)
            throw std::invalid_argument("kpUtil::Progress::subPhase: the child is this progress or one above it");

    Progress* risen = nullptr;
    if (child.parent_) {
        risen = child.finishPhaseLocked();
        child.detachLocked();
    }
    // Taken after the previous phase was finished, so that a reused child's phases follow one another.
    const double start = fraction_;
    child.spanStart_ = start;
    child.spanEnd_ = weight > 0.0 ? std::min(1.0, start + weight) : start;
    child.fraction_ = 0.0;
    child.parent_ = this;
    children_.push_back(&child);
    if (cancelled())
        child.cancelLocked();
    if (risen)
        tellLocked(risen, lock);
}

void Progress::setCallback(Callback callback)
{
    std::lock_guard lock(treeMutex());
    callback_ = callback ? std::make_shared<const Callback>(std::move(callback)) : nullptr;
}

// Raises this progress and, through the spans, its parents. Returns the root when the root rose.
Progress* Progress::raiseLocked(double fraction)
{
    fraction_ = fraction;
    if (!parent_)
        return this;
    // At 1 exactly the end of the span, so that phases meet without a gap of rounding.
    const double inParent = fraction >= 1.0 ? spanEnd_ : spanStart_ + (spanEnd_ - spanStart_) * fraction;
    if (inParent <= parent_->fraction_)
        return nullptr;
    return parent_->raiseLocked(inParent);
}

Progress* Progress::finishPhaseLocked()
{
    return fraction_ < 1.0 ? raiseLocked(1.0) : nullptr;
}

void Progress::detachLocked()
{
    auto& siblings = parent_->children_;
    siblings.erase(std::find(siblings.begin(), siblings.end(), this));
    parent_ = nullptr;
}

void Progress::cancelLocked()
{
    cancelled_.store(true, std::memory_order_release);
    for (Progress* child : children_)
        child->cancelLocked();
}

Progress* Progress::rootLocked()
{
    Progress* root = this;
    while (root->parent_)
        root = root->parent_;
    return root;
}

// Tells the root's callback of the root's state, unless another thread is telling it already: that thread then
// makes one more call with the newest state, so no thread waits for the host. The lock is released around
// each call, which lets the callback use the progress.
void Progress::tellLocked(Progress* root, std::unique_lock<std::mutex>& lock)
{
    root->reportPending_ = true;
    if (root->reporting_)
        return;
    root->reporting_ = true;
    struct ReportingEnds {
        Progress* root;
        std::unique_lock<std::mutex>& lock;
        ~ReportingEnds()
        {
            if (!lock.owns_lock())
                lock.lock();
            root->reporting_ = false;
        }
    } reportingEnds {root, lock};

    while (root->reportPending_) {
        root->reportPending_ = false;
        const auto callback = root->callback_;
        if (!callback)
            continue;
        const double fraction = root->fraction_;
        const std::string caption = root->lastCaption_;
        lock.unlock();
        (*callback)(fraction, caption.c_str());
        lock.lock();
    }
}

} // namespace kpUtil
