#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/graphics/TextAttributes.h"
#include "platform/uikit/UIControl.h"

inline constexpr int64_t UISegmentedControlNoSegment = -1;

// A row of titled segments of equal width, at most one of them selected (the platform's
// UISegmentedControl). A tap lifted on an enabled segment selects it and sends
// ValueChanged when the selection changed (a momentary control sends it for every tap and
// shows no lasting selection); setSelectedSegmentIndex sends nothing. Drawn in the tint
// colour: an outline, dividers, the selected segment filled and its title in white. Title
// attributes set for the normal and the selected state override the font (system 13) and
// the colours. Its own action is a tap (see UIControl).
// Thread: main thread only.
class UISegmentedControl : public UIControl {
public:
    static constexpr CGFloat kHeight = 29;

    // A control of the titles, sized to fit them.
    explicit UISegmentedControl(std::vector<std::string> titles = {});
    explicit UISegmentedControl(const CGRect& frame);
    ~UISegmentedControl() override;

    size_t numberOfSegments() const { return segments_.size(); }
    // An index past the end inserts at the end.
    void insertSegmentWithTitle(std::string title, size_t index, bool animated = false);
    void removeSegmentAtIndex(size_t index, bool animated = false);
    void removeAllSegments();
    void setTitle(std::string title, size_t index);
    // Empty past the end.
    std::string titleForSegmentAtIndex(size_t index) const;
    void setEnabledForSegmentAtIndex(bool enabled, size_t index);
    bool isEnabledForSegmentAtIndex(size_t index) const;

    int64_t selectedSegmentIndex() const { return selected_; }
    // An index out of range selects nothing.
    void setSelectedSegmentIndex(int64_t index);
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool momentary) { momentary_ = momentary; }
    void setTitleTextAttributes(const TextAttributes& attributes, unsigned state);
    TextAttributes titleTextAttributesForState(unsigned state) const;

    // The segment under a point in the control's coordinates, or UISegmentedControlNoSegment.
    int64_t segmentIndexAtPoint(CGPoint point) const;

    void drawRect(const CGRect& rect) override;
    CGSize sizeThatFits(CGSize size) const override;
    CGSize intrinsicContentSize() const override;
    void tintColorDidChange() override;
    void endTrackingWithTouch(const UITouch* touch, const UIEvent* event) override;

protected:
    bool ownsSingleTaps() const override { return true; }
    void stateDidChange() override;

private:
    struct Segment {
        std::string title;
        bool enabled = true;
    };
    TextAttributes attributesFor(bool selected, bool enabled) const;
    void changed();

    std::vector<Segment> segments_;
    int64_t selected_ = UISegmentedControlNoSegment;
    bool momentary_ = false;
    std::map<unsigned, TextAttributes> titleAttributes_;
};
