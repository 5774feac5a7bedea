#pragma once

#include <kp/Export.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kpUtil {

/// The progress of a long operation: a fraction from 0 to 1, a caption, nested phases and cancellation.
///
/// A default-constructed progress is a root that works by itself. `subPhase` hands a child a span of this
/// progress, so an inner step reports from 0 to 1 in its own terms while its parent rises over the span.
/// The fraction is clamped to [0, 1] and never runs backwards: a set below the current value is ignored.
///
/// Every operation may be called from any thread. The host callback of the root is told of rises of the
/// root's fraction and of captions set anywhere below it; it runs one call at a time, on whichever thread
/// made the progress, and is called with no lock held, so it may call this progress. Rises that arrive while
/// a call runs are folded into the next call, so the last state is always told.
///
/// A progress must outlive the work that reports into it and must not be destroyed from its own callback.
class KPGEOM_API Progress {
public:
    /// Told of the root's fraction and of the caption set last anywhere in its tree.
    using Callback = std::function<void(double fraction, const char* caption)>;

    Progress();
    /// Finishes the phase this progress was handed, if any; children left behind become roots.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    /// Raises the fraction to `fraction`, clamped to [0, 1]. Lower values and NaN change nothing.
    void set(double fraction);
    double fraction() const;

    /// Sets this progress's caption and tells the root's callback.
    void setCaption(const char* caption);
    std::string caption() const;

    /// Cancels this progress and every progress below it, now and handed later. Cancellation is final.
    void cancel();
    /// True once this progress or one above it was cancelled. One atomic read: cheap enough to poll often.
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }

    /// Hands `child` the span [f, f + weight] of this progress, f being the current fraction; the span is cut
    /// at 1. The child starts again from 0 and inherits this progress's cancellation. When `child` already
    /// had a phase, that phase is finished first, so the phases of one reused child add up.
    ///
    /// @throws std::invalid_argument if `child` is this progress or one above it
    void subPhase(double weight, Progress& child);

    /// Installs the host's callback; an empty function removes it. Only a root reports: a progress that was
    /// handed a phase reports through its parent while it has one.
    void setCallback(Callback callback);

private:
    Progress* raiseLocked(double fraction);
    Progress* finishPhaseLocked();
    void detachLocked();
    void cancelLocked();
    Progress* rootLocked();
    static void tellLocked(Progress* root, std::unique_lock<std::mutex>& lock);

    Progress* parent_ = nullptr;
    std::vector<Progress*> children_;
    double spanStart_ = 0.0;
    double spanEnd_ = 1.0;
    double fraction_ = 0.0;
    std::atomic<bool> cancelled_ {false};
    std::string caption_;

    // Root state: the callback and the report that a thread is telling it.
    std::shared_ptr<const Callback> callback_;
    std::string lastCaption_;
    bool reportPending_ = false;
    bool reporting_ = false;
};

} // namespace kpUtil
