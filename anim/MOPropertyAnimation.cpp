/*
 * Holds what the kinds of property animation share: the start, end and current vectors, the
 * callbacks along the way and the write to the target. Setters unbox values into vectors;
 * prepareToRun fills the slots still empty, from the target where an end was not given, and notes
 * the way to go. A subclass then moves currentVector_, and progress, markers, reach-to-value and
 * the rounded write are all derived from it. The write remembers what it wrote, and the
 * convergence test and the next additive write depend on that memory. prepareToRun has to come
 * before a step or a write, since both work on the vectors it creates.
 */
#include "anim/MOPropertyAnimation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "anim/MOAnimationTracer.h"
#include "platform/foundation/NSLog.h"

// How values move. Every value slot is a vector of valueCount_ components, never shared
// with another slot or handed out (getters box copies), so the frame's work may change a
// slot in place and a frame allocates nothing once the slots exist.
//  (1) Components beyond the fourth travel (the blocks get max(4, valueCount_) values) but
//      take no part in progress, reach-to-value or distance, which work on four.
//  (2) previousVector_ and previousVector2_ are what was written in the last two frames;
//      the spring's convergence and additive writes read them.
//  (3) Reach-to-value fires once per run; reset() and a new end value re-arm it.

namespace {

using MO::Vector;
using MO::Vector4;
using MO::VectorRef;

// A scratch buffer of n components, zeroed: on the stack up to four.
class ComponentBuffer {
public:
    // values_ views this object's own storage, so a copied buffer would still point into the
    // original; buffers are used here only as locals.
    explicit ComponentBuffer(size_t n) {
        if (n > small_.size()) large_.assign(n, 0);
        values_ =
            n > small_.size() ? std::span<CGFloat>(large_) : std::span<CGFloat>(small_.data(), n);
    }
    std::span<CGFloat> values() { return values_; }
    CGFloat& operator[](size_t i) { return values_[i]; }

private:
    std::array<CGFloat, 4> small_{};
    std::vector<CGFloat> large_;
    std::span<CGFloat> values_;
};

// Stores values in slot: in place when it already holds a vector of that count.
void storeComponents(VectorRef& slot, std::span<const CGFloat> values) {
    // In place only while this slot is the sole holder; a vector someone else also holds is
    // replaced, so their value does not change under them.
    if (slot && slot->count() == values.size() && slot.use_count() == 1)
        std::copy(values.begin(), values.end(), slot->data());
    else
        slot = Vector::make(values.size(), values.data());
}

// The progress of current between from and to: 1 when they coincide; else by the
// distance to the nearer of the two.
double computeProgressOf(const Vector4<double>& current, const Vector4<double>& from,
                         const Vector4<double>& to) {
    // Uses the longer of the two distances, so progress can leave 0..1. From 0 to 100, a current
    // of 25 gives 1 - sqrt(5625 / 10000) = 0.25, an overshoot to 120 gives sqrt(14400 / 10000) =
    // 1.2, and -20 gives 1 - 1.2 = -0.2. The test for whole == 0 keeps the division defined.
    const double whole = (to - from).squaredNorm();
    if (whole == 0) return 1;
    const double fromStart = (current - from).squaredNorm();
    const double toEnd = (current - to).squaredNorm();
    return toEnd < fromStart ? std::sqrt(fromStart / whole) : 1 - std::sqrt(toEnd / whole);
}

std::string textOf(const VectorRef& vector) { return vector ? vector->toString() : "null"; }

}  // namespace

void MOPropertyAnimation::setProperty(std::shared_ptr<MOAnimatableProperty> property) {
    // Compared by pointer: handing in the same property object again does not read its threshold
    // anew.
    if (property == property_) return;
    property_ = std::move(property);
    thresholdDidChange();
}

void MOPropertyAnimation::thresholdDidChange() {
    // Without a property the last threshold stays in force, at first kDefaultThreshold.
    if (!property_) return;
    const double threshold = property_->threshold();
    // NaN fails the first comparison and infinity the second, so both end at the default.
    if (threshold > 0 && std::isfinite(threshold)) {
        threshold_ = threshold;
        return;
    }
    NSLogString("ignoring threshold " + std::to_string(threshold) + " of the property " +
                property_->name() + "; animating it with " + std::to_string(kDefaultThreshold));
    threshold_ = kDefaultThreshold;
}

MO::VectorRef MOPropertyAnimation::unbox(const NSValue& value) {
    MOValueType type = valueType_;
    size_t count = valueCount_;
    VectorRef vector = MOUnboxObject(value, type, count, true);  // may raise: nothing changed yet
    valueType_ = type;
    valueCount_ = count;
    return vector;
}

NSValue MOPropertyAnimation::fromValue() const {
    return MOBoxVector(fromVector_, valueType_, false);
}

void MOPropertyAnimation::setFromValue(const NSValue& value) {
    VectorRef vector = unbox(value);
    // An equal value changes nothing and is not traced.
    if (MO::equal(vector, fromVector_)) return;
    fromVector_ = std::move(vector);
    if (auto* tracer = recordingTracer()) tracer->updateFromValue(value);
}

NSValue MOPropertyAnimation::toValue() const { return MOBoxVector(toVector_, valueType_, false); }

void MOPropertyAnimation::setToValue(const NSValue& value) {
    VectorRef vector = unbox(value);
    // An equal end value stops here: it neither re-arms reach-to-value nor wakes a finished
    // animation.
    if (MO::equal(vector, toVector_)) return;
    toVector_ = std::move(vector);
    reachedToValue_ = false;
    // Dropped because its signs tell notifyProgress which way the value travels; prepareToRun
    // fills it only when empty, and then measures towards the new end.
    distanceVector_ = nullptr;
    if (auto* tracer = recordingTracer()) tracer->updateToValue(value);
    if (active_ && paused_) {  // finished and kept: run again towards the new end
        paused_ = false;
        // With false, this class keeps the current value and the last two written values, so the
        // motion goes on from where it stands, while progress and markers start over.
        reset(false);
    }
}

void MOPropertyAnimation::setProgressMarkers(std::vector<double> markers) {
    progressMarkers_ = std::move(markers);
    // All markers start unreached, so after a change in mid-run those already behind the current
    // progress are reported at the next notifyProgress. They are visited in the order given, which
    // should be ascending: in {0.8, 0.2} the second waits for the first.
    markers_.clear();
    for (double marker : progressMarkers_)
        markers_.push_back({static_cast<double>(static_cast<float>(marker)), false});
    nextMarker_ = 0;
}

NSValue MOPropertyAnimation::currentValue() const {
    if (!currentVector_) return {};
    // The buffer has at least four components, but only the first valueCount_ are boxed.
    ComponentBuffer rounded(bufferSize());
    roundedCurrentValue(rounded.values());
    return MOBoxVector(Vector::make(valueCount_, rounded.values().data()), valueType_, false);
}

void MOPropertyAnimation::roundedCurrentValue(std::span<CGFloat> out) const {
    // Components the value does not have reach the write block as 0.
    std::fill(out.begin(), out.end(), 0);
    if (!currentVector_) return;
    const size_t n = std::min(out.size(), currentVector_->count());
    std::copy_n(currentVector_->data(), n, out.begin());
    // Rounds to multiples of roundingFactor_: with 0.5 the factor is 2, and 1.3 becomes round(2.6)
    // / 2 = 1.5. Only the copy is rounded; currentVector_ stays exact, otherwise steps smaller
    // than half a multiple would be lost and the value could stick.
    if (roundingFactor_ != 0) {
        const double factor = 1 / roundingFactor_;
        for (size_t i = 0; i < n; ++i) out[i] = std::round(out[i] * factor) / factor;
    }
}

// A kind with its own idea of rest, such as the spring, asks this first and then adds its test.
bool MOPropertyAnimation::isFinished() const {
    if (type_ == kCustom) return customFinished_;
    return valueCount_ == 0;  // nothing to animate
}

void MOPropertyAnimation::readObjectValue(VectorRef& slot, const MOObject& target) {
    if (!property_ || !property_->readBlock()) return;
    ComponentBuffer values(bufferSize());
    if (valueCount_ != 0) property_->readBlock()(target, values.values());
    // The block gets the whole buffer, four components or more, and only valueCount_ of them are
    // kept. The count is not learned here: it comes from a value given earlier.
    storeComponents(slot, values.values().first(valueCount_));
    if (auto* tracer = recordingTracer())
        tracer->readPropertyValue(MOBoxVector(slot, valueType_, true));
}

// Each slot is filled only while it is empty, so a further call leaves a moving value, its
// velocity and a given start or end alone.
void MOPropertyAnimation::prepareToRun(bool started, const MOObject& target) {
    if (!fromVector_) readObjectValue(fromVector_, target);
    if (!toVector_) prepareToVector(target);
    if (started) {
        if (!currentVector_) {
            // A vector of its own rather than a share of fromVector_, because steps change the
            // current value in place and would move the start with it.
            currentVector_ = Vector::make(valueCount_);
            if (currentVector_ && fromVector_)
                std::copy_n(fromVector_->data(), std::min(valueCount_, fromVector_->count()),
                            currentVector_->data());
        }
        if (!velocityVector_) velocityVector_ = Vector::make(valueCount_);
        if (!originalVelocityVector_) originalVelocityVector_ = Vector::make(valueCount_);
    }
    if (!distanceVector_) {
        // Measured from the current value when there is one: an end changed to 20 while the value
        // stands at 60 gives -40, whatever the start was. A distance of zero leaves the slot
        // empty, as it has no direction to compare with.
        const VectorRef& base = currentVector_ ? currentVector_ : fromVector_;
        if (base && toVector_) {
            const Vector4<double> d = toVector_->vector4() - base->vector4();
            if (d.squaredNorm() != 0) distanceVector_ = Vector::from(d, valueCount_);
        }
    }
}

void MOPropertyAnimation::computeProgress() {
    if (valueCount_ == 0) return;
    progress_ = computeProgressOf(MO::vector4Of(currentVector_), MO::vector4Of(fromVector_),
                                  MO::vector4Of(toVector_));
}

void MOPropertyAnimation::notifyProgress() {
    if (valueCount_ == 0) return;
    // Without a live delegate the markers are not used up. A frame that jumps from 0.1 to 0.6
    // reports markers 0.25 and 0.5 one after the other.
    if (const auto delegate = delegate_.lock(); delegate && !markers_.empty()) {
        while (nextMarker_ < markers_.size() && markers_[nextMarker_].progress <= progress_) {
            Marker& marker = markers_[nextMarker_++];
            if (marker.reached) continue;
            // The flag, the index and the copy of the progress are settled before calling out,
            // since the delegate may set new markers and so destroy the one referred to here.
            marker.reached = true;
            const double reached = marker.progress;
            callOut(
                [&](const auto& self) { delegate->mo_animationDidReachProgress(self, reached); });
        }
    }
    if (reachedToValue_) return;
    // What is left to travel. For one component with a distance of +100, a value of 90 leaves +10
    // and has not arrived, while 120 leaves -20 and counts as passed, so a fast step over the end
    // is still noticed.
    const Vector4<double> diff = MO::vector4Of(toVector_) - MO::vector4Of(currentVector_);
    bool reached = diff.squaredNorm() == 0;
    if (!reached && distanceVector_) {
        // Passed in every component: the sign of what is left differs from the way to go.
        const Vector4<double> distance = distanceVector_->vector4();
        reached = true;
        for (size_t i = 0; i < std::min<size_t>(valueCount_, 4); ++i)
            if (std::signbit(diff[i]) == std::signbit(distance[i])) reached = false;
    }
    if (reached) handleDidReachToValue();
}

void MOPropertyAnimation::handleDidReachToValue() {
    // Set before the callbacks: one of them may give a new end value, which clears the flag again,
    // and setting it afterwards would undo that.
    reachedToValue_ = true;  // (3)
    if (auto delegate = delegate_.lock())
        callOut([&](const auto& self) { delegate->mo_animationDidReachToValue(self); });
    // A local copy, so the callback may replace or clear the member while it runs.
    if (Block block = didReachToValueBlock_) callOut(block);
    if (auto* tracer = recordingTracer()) {
        ComponentBuffer rounded(bufferSize());
        roundedCurrentValue(rounded.values());
        tracer->didReachToValue(
            MOBoxVector(Vector::make(valueCount_, rounded.values().data()), valueType_, true));
    }
}

void MOPropertyAnimation::finalizeProgress() {
    progress_ = 1;
    // Puts the value exactly on the end, as a step may have stopped just short of it. The
    // components are copied, not shared, so later changes in place cannot alter toVector_.
    if (!currentVector_ || !toVector_ || currentVector_->count() != toVector_->count())
        currentVector_ = toVector_ ? Vector::copy(toVector_) : Vector::make(valueCount_);
    else
        std::copy_n(toVector_->data(), toVector_->count(), currentVector_->data());
    clampCurrentValue(clampMode_);
    // Gives markers up to 1 and reach-to-value a last chance to fire if the steps never got that
    // far.
    notifyProgress();
}

void MOPropertyAnimation::clampCurrentValue(uint64_t mode) {
    if (mode == kClampNone || !currentVector_ || !fromVector_ || !toVector_) return;
    const size_t n =
        std::min({valueCount_, currentVector_->count(), fromVector_->count(), toVector_->count()});
    for (size_t i = 0; i < n; ++i) {
        // The direction is decided for each component. From 100 down to 0, a value of -5 is past
        // the end and becomes 0 under kClampEnd, and 105 is before the start and becomes 100 under
        // kClampStart.
        const CGFloat f = (*fromVector_)[i], t = (*toVector_)[i];
        CGFloat& c = (*currentVector_)[i];
        if ((mode & kClampStart) && ((f < t && c < f) || (f >= t && c > f))) c = f;
        if ((mode & kClampEnd) && ((f < t && c > t) || (f >= t && c < t))) c = t;
    }
}

bool MOPropertyAnimation::hasConverged() const {
    // Rest can only be judged after two writes.
    if (!previousVector_ || !previousVector2_) return false;
    const size_t n = std::min(valueCount_, previousVector_->count());
    const auto end = [&](size_t i) {
        return toVector_ && i < toVector_->count() ? (*toVector_)[i] : 0.0;
    };
    if (roundingFactor_ == 0) {
        // With a threshold of 1 the limit is 0.2: for an end of 100, writes of 99.85 and then 99.9
        // count as rest, but 99.6 and then 99.9 do not. The second test is needed because a fast
        // spring is also close to its end for the moment it swings through.
        const double limit = threshold_ / 5;
        for (size_t i = 0; i < n; ++i) {
            const CGFloat previous = (*previousVector_)[i];
            if (std::fabs(end(i) - previous) >= limit) return false;
            if (std::fabs((*previousVector2_)[i] - previous) >= limit) return false;
        }
        return true;
    }
    // Rounded values move in whole multiples, so exact equality takes the place of the tolerance.
    if (!(*previousVector2_ == *previousVector_)) return false;
    for (size_t i = 0; i < n; ++i)
        if ((*previousVector_)[i] != end(i)) return false;
    return true;
}

void MOPropertyAnimation::writeCurrentValue(const MOObject& target, bool final) {
    if (!active_ || paused_ || valueCount_ == 0 || !property_ || !property_->writeBlock()) return;
    const auto& write = property_->writeBlock();
    const auto& read = property_->readBlock();
    const size_t size = bufferSize();
    ComponentBuffer current(size);
    roundedCurrentValue(current.values());
    const auto remember = [&] {  // (2)
        // The swap hands the older vector's storage to previousVector_, which is then overwritten
        // in place.
        std::swap(previousVector2_, previousVector_);
        storeComponents(previousVector_, current.values().first(valueCount_));
        if (auto* tracer = recordingTracer())
            tracer->writePropertyValue(MOBoxVector(previousVector_, valueType_, true));
    };

    if (!additive_) {
        if (final && read) {
            ComponentBuffer held(size);
            read(target, held.values());
            if (std::equal(held.values().begin(), held.values().begin() + std::min<size_t>(size, 4),
                           current.values().begin()))
                return;  // the target already holds the end value
        }
        remember();
        write(target, current.values());
        return;
    }

    // Adding needs the target's own value, so without a read block nothing is written.
    if (!read) return;
    ComponentBuffer values(size);
    read(target, values.values());
    ComponentBuffer delta(size);
    bool moved = false;
    for (size_t i = 0; i < valueCount_; ++i) {
        // Only the change since the last write is added: if 20 was written last, the value is now
        // 30 and the target holds 105, it gets 115, which keeps what others added. Before the
        // first write the base is 0, so the whole value goes on top.
        const CGFloat before =
            previousVector_ && i < previousVector_->count() ? (*previousVector_)[i] : 0;
        delta[i] = current[i] - before;
        moved = moved || delta[i] != 0;
    }
    if (final && !moved) return;
    // Must follow the loop above, which still needs the previous write.
    remember();
    for (size_t i = 0; i < valueCount_; ++i) values[i] += delta[i];
    write(target, values.values());
}

void MOPropertyAnimation::reset(bool all) {
    MOAnimation::reset(all);
    // A full reset also forgets the written values, so the next additive write counts from 0
    // again; the start and end values stay in both cases.
    if (all) {
        currentVector_ = nullptr;
        previousVector_ = nullptr;
        previousVector2_ = nullptr;
    }
    progress_ = 0;
    for (Marker& marker : markers_) marker.reached = false;
    nextMarker_ = 0;
    reachedToValue_ = false;
    distanceVector_ = nullptr;
}

// Before a repetition: the next run starts where this one ended; under autoreverse it
// runs back to where this one started.
void MOPropertyAnimation::prepareToRepeat() {
    VectorRef from = std::move(fromVector_), to = std::move(toVector_);
    fromVector_ = Vector::copy(to);
    // With autoreverse a run from 0 to 100 is followed by one from 100 to 0; without it both ends
    // are put back as they were.
    if (autoreverses_) {
        toVector_ = std::move(from);
        if (auto* tracer = recordingTracer()) tracer->autoreversed();
    } else {
        toVector_ = std::move(to);
        fromVector_ = std::move(from);
    }
}

void MOPropertyAnimation::appendDescription(std::string& text, bool /*debug*/) const {
    text += "; from = " + textOf(fromVector_) + "; to = " + textOf(toVector_);
    if (active_) {
        ComponentBuffer rounded(bufferSize());
        roundedCurrentValue(rounded.values());
        text +=
            "; currentValue = " +
            textOf(currentVector_ ? Vector::make(valueCount_, rounded.values().data()) : nullptr);
    }
    if (velocityVector_ && velocityVector_->norm() != 0)
        text += "; velocity = " + velocityVector_->toString();
    if (!removedOnCompletion_) text += "; removedOnCompletion = NO";
    if (!progressMarkers_.empty()) {
        text += "; progressMarkers = [";
        for (size_t i = 0; i < progressMarkers_.size(); ++i) {
            if (i) text += ", ";
            text += NSValue(progressMarkers_[i]).description();
        }
        text += "]";
    }
    if (active_) {
        // %f prints a very large double with over 300 digits, hence the size.
        char progress[400];
        std::snprintf(progress, sizeof progress, "; progress = %f", progress_);
        text += progress;
    }
}

void MOPropertyAnimation::copySettingsTo(MOAnimation& copy) const {
    MOAnimation::copySettingsTo(copy);
    auto& c = static_cast<MOPropertyAnimation&>(copy);
    // The copy gets its own property object, and setProperty also takes over its threshold.
    c.setProperty(property_ ? property_->copy() : nullptr);
    c.valueType_ = valueType_;
    c.valueCount_ = valueCount_;
    // Copied because vectors are changed in place and must not be shared between two animations.
    c.fromVector_ = Vector::copy(fromVector_);
    c.toVector_ = Vector::copy(toVector_);
    c.roundingFactor_ = roundingFactor_;
    c.clampMode_ = clampMode_;
    c.additive_ = additive_;
}
