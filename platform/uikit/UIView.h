#pragma once

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/NSDate.h"
#include "platform/graphics/CGAffineTransform.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/CALayer.h"
#include "platform/uikit/UIResponder.h"

class UIWindow;
class UIGestureRecognizer;
class NSLayoutConstraint;
namespace detail {
class LayoutEngine;
struct LayoutMemo;
}

enum UIViewAutoresizing : unsigned {
    UIViewAutoresizingNone = 0,
    UIViewAutoresizingFlexibleLeftMargin = 1u << 0,
    UIViewAutoresizingFlexibleWidth = 1u << 1,
    UIViewAutoresizingFlexibleRightMargin = 1u << 2,
    UIViewAutoresizingFlexibleTopMargin = 1u << 3,
    UIViewAutoresizingFlexibleHeight = 1u << 4,
    UIViewAutoresizingFlexibleBottomMargin = 1u << 5,
};

enum UIViewContentMode {
    UIViewContentModeScaleToFill,
    UIViewContentModeScaleAspectFit,
    UIViewContentModeScaleAspectFill,
    UIViewContentModeRedraw,
    UIViewContentModeCenter,
    UIViewContentModeTop,
    UIViewContentModeBottom,
    UIViewContentModeLeft,
    UIViewContentModeRight,
    UIViewContentModeTopLeft,
    UIViewContentModeTopRight,
    UIViewContentModeBottomLeft,
    UIViewContentModeBottomRight,
};

enum UIViewAnimationOptions : unsigned {
    UIViewAnimationOptionLayoutSubviews = 1u << 0,
    UIViewAnimationOptionAllowUserInteraction = 1u << 1,
    UIViewAnimationOptionBeginFromCurrentState = 1u << 2,
    UIViewAnimationOptionRepeat = 1u << 3,
    UIViewAnimationOptionAutoreverse = 1u << 4,
    UIViewAnimationOptionOverrideInheritedDuration = 1u << 5,
    UIViewAnimationOptionOverrideInheritedCurve = 1u << 6,
    UIViewAnimationOptionAllowAnimatedContent = 1u << 7,
    UIViewAnimationOptionShowHideTransitionViews = 1u << 8,
    UIViewAnimationOptionOverrideInheritedOptions = 1u << 9,
    UIViewAnimationOptionCurveEaseInOut = 0u << 16,
    UIViewAnimationOptionCurveEaseIn = 1u << 16,
    UIViewAnimationOptionCurveEaseOut = 2u << 16,
    UIViewAnimationOptionCurveLinear = 3u << 16,
};

enum UIViewAnimationCurve {
    UIViewAnimationCurveEaseInOut,
    UIViewAnimationCurveEaseIn,
    UIViewAnimationCurveEaseOut,
    UIViewAnimationCurveLinear,
};

enum UILayoutConstraintAxis { UILayoutConstraintAxisHorizontal, UILayoutConstraintAxisVertical };

using UILayoutPriority = float;
inline constexpr UILayoutPriority UILayoutPriorityRequired = 1000;
inline constexpr UILayoutPriority UILayoutPriorityDefaultHigh = 750;
inline constexpr UILayoutPriority UILayoutPriorityDefaultLow = 250;
inline constexpr UILayoutPriority UILayoutPriorityFittingSizeLevel = 50;

// An intrinsic size component that does not exist.
inline constexpr CGFloat UIViewNoIntrinsicMetric = -1;
// systemLayoutSizeFittingSize targets: the smallest and the largest size that fits.
inline constexpr CGSize UILayoutFittingCompressedSize{0, 0};
inline constexpr CGSize UILayoutFittingExpandedSize{1e6, 1e6};

// A rectangle on screen that draws, lays out its subviews and takes touches (the
// platform's UIView). A view owns its layer (layer()), which holds every visual property;
// the view's own properties are views of the layer's (frame, bounds and center are the
// layer's geometry, alpha its opacity, backgroundColor its background, clipsToBounds its
// masksToBounds).
//
// Hierarchy: a view holds its subviews strongly; the superview link is a plain back
// pointer cleared when the view is removed. Subviews are in drawing order (the last on
// top), and their layers keep the same order among the layer's sublayers.
// Layout: setNeedsLayout marks the view; at the end of the main run-loop turn (or at
// layoutIfNeeded) layoutSubviews runs top down. The default layoutSubviews applies the
// layout constraints installed in the view's subtree (NSLayoutConstraint.h). A change of
// bounds size resizes the subviews by their autoresizing masks at once.
// Drawing: a subclass draws by overriding drawRect; the result is kept in the layer until
// setNeedsDisplay (contentMode Redraw also redraws on resize).
// Animation: changes of frame, bounds, center, transform, alpha and backgroundColor made
// inside an animation block (animateWithDuration) animate; the model values change at
// once, the presentation follows the kit's clock.
//
// Construction: subclasses build their subviews, recognizers and constraints in their
// constructors (the platform's initWithFrame/initWithCoder); sharedFromThis() is empty
// there, so the kit links views by plain pointers and ResponderRef (UIResponder.h).
// Thread: main thread only (checked in debug builds).
class UIView : public UIResponder, public CALayerDelegate {
public:
    explicit UIView(const CGRect& frame = CGRectZero);
    // For subclasses whose layer is of another class (the platform's +layerClass).
    UIView(const CGRect& frame, std::shared_ptr<CALayer> layer);
    ~UIView() override;

    const std::shared_ptr<CALayer>& layer() const { return layer_; }

    // --- Geometry
    // The box of the transformed bounds in the superview. Setting it sets center and the
    // bounds size (with a non-identity transform the transform is then applied about the
    // new center, as the platform's is undefined there).
    CGRect frame() const { return layer_->frame(); }
    void setFrame(const CGRect& frame);
    CGRect bounds() const { return layer_->bounds(); }
    void setBounds(const CGRect& bounds);
    // The layer's position.
    CGPoint center() const { return layer_->position(); }
    void setCenter(CGPoint center);
    CGAffineTransform transform() const { return layer_->affineTransform(); }
    void setTransform(const CGAffineTransform& transform);
    CGFloat contentScaleFactor() const { return layer_->contentsScale(); }
    void setContentScaleFactor(CGFloat scale) { layer_->setContentsScale(scale); }

    // --- Hierarchy
    std::shared_ptr<UIView> superview() const;
    UIView* superviewPointer() const { return superview_; }
    const std::vector<std::shared_ptr<UIView>>& subviews() const { return subviews_; }
    // The window the view is in, or nullptr.
    std::shared_ptr<UIWindow> window() const;
    UIWindow* windowPointer() const;
    // Adds on top; a view already here moves to the top. Adding a view to itself or to a
    // descendant is refused (asserts in debug builds).
    void addSubview(std::shared_ptr<UIView> view);
    // An index past the end adds on top.
    void insertSubviewAtIndex(std::shared_ptr<UIView> view, size_t index);
    void insertSubviewBelowSubview(std::shared_ptr<UIView> view, const UIView* sibling);
    void insertSubviewAboveSubview(std::shared_ptr<UIView> view, const UIView* sibling);
    void exchangeSubviewAtIndexWithSubviewAtIndex(size_t first, size_t second);
    void bringSubviewToFront(const UIView* view);
    void sendSubviewToBack(const UIView* view);
    // Also removes the constraints that tie this view or its subviews to views outside.
    void removeFromSuperview();
    bool isDescendantOfView(const UIView* view) const;
    int64_t tag() const { return tag_; }
    void setTag(int64_t tag) { tag_ = tag; }
    // This view or the first descendant (depth first, in subview order) with the tag.
    std::shared_ptr<UIView> viewWithTag(int64_t tag);

    // The text that names the view to assistive tools and to scripts that find a view by
    // its label: the one set, else what the view shows of itself (a label its text, a
    // button its current title), else empty. Setting nullopt goes back to the view's own.
    virtual std::string accessibilityLabel() const { return accessibilityLabel_.value_or(""); }
    void setAccessibilityLabel(std::optional<std::string> label) {
        accessibilityLabel_ = std::move(label);
    }
    bool hasSetAccessibilityLabel() const { return accessibilityLabel_.has_value(); }

    // Hooks for subclasses, called around hierarchy changes.
    virtual void willMoveToSuperview(UIView* /*newSuperview*/) {}
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(UIWindow* /*newWindow*/) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(UIView* /*subview*/) {}
    virtual void willRemoveSubview(UIView* /*subview*/) {}
    // Called on each view a layout file made, once the whole file is built and its outlets
    // are filled (UINib.h).
    virtual void awakeFromNib() {}

    // --- Appearance
    bool isHidden() const { return layer_->isHidden(); }
    virtual void setHidden(bool hidden) { layer_->setHidden(hidden); }
    CGFloat alpha() const { return layer_->opacity(); }
    void setAlpha(CGFloat alpha);
    bool isOpaque() const { return layer_->isOpaque(); }
    void setOpaque(bool opaque) { layer_->setOpaque(opaque); }
    const std::shared_ptr<UIColor>& backgroundColor() const { return backgroundColor_; }
    virtual void setBackgroundColor(std::shared_ptr<UIColor> color);
    bool clipsToBounds() const { return layer_->masksToBounds(); }
    void setClipsToBounds(bool clips) { layer_->setMasksToBounds(clips); }
    UIViewContentMode contentMode() const { return contentMode_; }
    void setContentMode(UIViewContentMode mode);
    // The view's tint, else its superview's, else the platform's blue.
    std::shared_ptr<UIColor> tintColor() const;
    void setTintColor(std::shared_ptr<UIColor> color);
    virtual void tintColorDidChange() {}

    // --- Layout
    void setNeedsLayout() { layer_->setNeedsLayout(); }
    void layoutIfNeeded() { layer_->layoutIfNeeded(); }
    // Default: applies the constraints of the subtree (see NSLayoutConstraint.h).
    virtual void layoutSubviews();
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool resizes) { autoresizesSubviews_ = resizes; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    // Default: the current bounds size.
    virtual CGSize sizeThatFits(CGSize size) const;
    // Resizes (keeping the origin) to sizeThatFits(bounds size).
    void sizeToFit();

    // --- Drawing
    void setNeedsDisplay() { layer_->setNeedsDisplay(); }
    void setNeedsDisplayInRect(const CGRect& rect) { layer_->setNeedsDisplayInRect(rect); }
    // Draws the view's content into the current context (UIGraphics), in bounds
    // coordinates. Default: nothing.
    virtual void drawRect(const CGRect& rect);

    // --- Coordinates (nullptr: the window's coordinates)
    CGPoint convertPointToView(CGPoint point, const UIView* view) const;
    CGPoint convertPointFromView(CGPoint point, const UIView* view) const;
    CGRect convertRectToView(const CGRect& rect, const UIView* view) const;
    CGRect convertRectFromView(const CGRect& rect, const UIView* view) const;

    // --- Touches
    // The deepest visible, interactive descendant (or this view) that contains the point
    // (in this view's coordinates): nullptr when this view is hidden, has an alpha below
    // 0.01, takes no touches, is being animated without AllowUserInteraction, or the point
    // is not inside. Later subviews are tried first.
    virtual std::shared_ptr<UIView> hitTest(CGPoint point, const UIEvent* event);
    // Default: the bounds contain the point.
    virtual bool pointInside(CGPoint point, const UIEvent* event) const;
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    bool isMultipleTouchEnabled() const { return multipleTouchEnabled_; }
    void setMultipleTouchEnabled(bool enabled) { multipleTouchEnabled_ = enabled; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool exclusive) { exclusiveTouch_ = exclusive; }
    const std::vector<std::shared_ptr<UIGestureRecognizer>>& gestureRecognizers() const {
        return recognizers_;
    }
    void addGestureRecognizer(std::shared_ptr<UIGestureRecognizer> recognizer);
    void removeGestureRecognizer(const UIGestureRecognizer* recognizer);
    // Asked before one of the view's recognizers leaves the possible state, and before any
    // recognizer does that with a touch that landed on this view; false makes it fail.
    // Default true.
    virtual bool gestureRecognizerShouldBegin(UIGestureRecognizer& recognizer);
    UIResponder* nextResponder() const override;
    // Resigns the first responder if it is this view or one of its subviews; with force
    // even when it refuses. Answers whether it did.
    bool endEditing(bool force);

    // For view controllers (the kit's next part): the controller whose view this is, as the
    // next responder.
    void setViewControllerResponder(UIResponder* controller) { controller_ = controller; }
    UIResponder* viewControllerResponder() const { return controller_.get(); }

    // --- Constraints (NSLayoutConstraint.h says how they are solved)
    const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints() const {
        return constraints_;
    }
    // Installs a constraint on this view, which must be an ancestor (or itself) of every
    // view the constraint ties. Installing it again does nothing.
    void addConstraint(std::shared_ptr<NSLayoutConstraint> constraint);
    void addConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
    void removeConstraint(const std::shared_ptr<NSLayoutConstraint>& constraint);
    void removeConstraints(const std::vector<std::shared_ptr<NSLayoutConstraint>>& constraints);
    // True (the default for views made in code) places the view by its frame, and
    // constraints treat that frame as fixed; false lets constraints place it.
    bool translatesAutoresizingMaskIntoConstraints() const { return translatesMask_; }
    void setTranslatesAutoresizingMaskIntoConstraints(bool translates);
    // The size the content needs (UIViewNoIntrinsicMetric for a component it has no
    // opinion on). Default: none.
    virtual CGSize intrinsicContentSize() const;
    // The content's size when laid out at a width, for content whose height depends on its
    // width (wrapping text): the engine asks again with the width it found and solves
    // again when the answer changes. Default: intrinsicContentSize().
    virtual CGSize intrinsicContentSizeForWidth(CGFloat width) const;
    // Tells the layout that intrinsicContentSize changed.
    void invalidateIntrinsicContentSize();
    UILayoutPriority contentHuggingPriorityForAxis(UILayoutConstraintAxis axis) const;
    void setContentHuggingPriority(UILayoutPriority priority, UILayoutConstraintAxis axis);
    UILayoutPriority contentCompressionResistancePriorityForAxis(UILayoutConstraintAxis axis) const;
    void setContentCompressionResistancePriority(UILayoutPriority priority,
                                                 UILayoutConstraintAxis axis);
    // The size that satisfies the constraints of this view's subtree when the view's own
    // size is as close to target as they allow (weakly, at the fitting level: the
    // compressed target gives the smallest size). Changes nothing.
    CGSize systemLayoutSizeFittingSize(CGSize target) const;
    CGSize systemLayoutSizeFittingSize(CGSize target, UILayoutPriority horizontalFitting,
                                       UILayoutPriority verticalFitting) const;
    void setNeedsUpdateConstraints();
    bool needsUpdateConstraints() const { return needsUpdateConstraints_; }
    // Runs updateConstraints on this subtree where it was asked for, bottom up.
    void updateConstraintsIfNeeded();
    // Where a subclass adds or changes its constraints before layout. Default: nothing.
    virtual void updateConstraints() {}
    // The baseline's distance above the bottom, for the baseline attributes. Default 0.
    virtual CGFloat baselineOffsetFromBottom() const { return 0; }
    // How far the content's edges lie inside the frame (a positive inset: inside; a
    // negative one: outside, where a shadow or badge reaches past the content). Constraints
    // place and measure that alignment rectangle, intrinsic sizes included, and the
    // baseline counts from its bottom. Default: zero insets, the frame itself.
    virtual UIEdgeInsets alignmentRectInsets() const { return {}; }

    // --- Side table of attached objects (the platform's associated objects): any value under
    // a key address; an empty value removes the entry. Entries go with the view.
    void setAssociatedObject(const void* key, std::any value);
    const std::any* associatedObject(const void* key) const;
    template <class T>
    T* associatedObjectAs(const void* key) {
        auto* v = const_cast<std::any*>(associatedObject(key));
        return v ? std::any_cast<T>(v) : nullptr;
    }

    // --- Snapshots
    // Draws the view and its subtree, as shown on screen now (presentation values), scaled
    // into rect of the current context (UIGraphics). afterScreenUpdates lays out and draws
    // pending changes first. False without a current context.
    bool drawViewHierarchyInRect(const CGRect& rect, bool afterScreenUpdates);
    // A new view of the bounds size showing an image of this view as drawn now.
    std::shared_ptr<UIView> snapshotViewAfterScreenUpdates(bool afterScreenUpdates);

    // --- Animations
    using Animations = std::function<void()>;
    using Completion = std::function<void(bool finished)>;
    // Animates the changes made by animations over duration seconds after delay, along the
    // options' curve. completion runs once every animation it made has stopped, with
    // finished false when any was removed before its end (by another animation of the same
    // property, or explicitly). A duration of 0 (and no delay) applies the changes at once
    // and runs completion with true on the next turn of the main run loop, as it does when
    // the block changed nothing.
    static void animateWithDuration(NSTimeInterval duration, NSTimeInterval delay, unsigned options,
                                    Animations animations, Completion completion);
    static void animateWithDuration(NSTimeInterval duration, Animations animations,
                                    Completion completion = {}) {
        animateWithDuration(duration, 0, 0, std::move(animations), std::move(completion));
    }
    // Runs the block with animations off (also inside an animation block).
    static void performWithoutAnimation(const Animations& block);
    static bool areAnimationsEnabled();
    static void setAnimationsEnabled(bool enabled);
    // The older block-less form: changes between begin and commit animate.
    static void beginAnimations(const std::string& animationID, void* context);
    static void commitAnimations();
    static void setAnimationDuration(NSTimeInterval duration);
    static void setAnimationDelay(NSTimeInterval delay);
    static void setAnimationCurve(UIViewAnimationCurve curve);
    static void setAnimationBeginsFromCurrentState(bool fromCurrentState);
    static void setAnimationRepeatCount(float count);
    static void setAnimationRepeatAutoreverses(bool autoreverses);
    // Whether changes made now are captured by an animation block.
    static bool isInAnimationBlock();

    // --- CALayerDelegate (the view is its layer's delegate)
    void drawLayerInContext(CALayer& layer, CGContext& context) override;
    void layoutSublayersOfLayer(CALayer& layer) override;
    std::optional<std::shared_ptr<CAAnimation>> actionForLayer(CALayer& layer,
                                                               std::string_view key) override;

private:
    friend class detail::LayoutEngine;
    friend class NSLayoutConstraint;

    void init(const CGRect& frame);
    void attachSubview(const std::shared_ptr<UIView>& view, size_t index);
    void resizeSubviews(CGSize oldSize);
    void autoresize(CGSize oldSuperSize, CGSize newSuperSize);
    void notifyWillMoveToWindow(UIWindow* window);
    void notifyDidMoveToWindow();
    void notifyTintChange();
    void removeConstraintsLeavingSubtree();
    void adjustSubtreeConstraintCount(long delta);

    std::shared_ptr<CALayer> layer_;
    UIView* superview_ = nullptr;
    std::vector<std::shared_ptr<UIView>> subviews_;
    int64_t tag_ = 0;
    std::optional<std::string> accessibilityLabel_;
    std::shared_ptr<UIColor> backgroundColor_;
    std::shared_ptr<UIColor> tintColor_;
    UIViewContentMode contentMode_ = UIViewContentModeScaleToFill;
    bool autoresizesSubviews_ = true;
    unsigned autoresizingMask_ = UIViewAutoresizingNone;
    bool userInteractionEnabled_ = true;
    bool multipleTouchEnabled_ = false;
    bool exclusiveTouch_ = false;
    std::vector<std::shared_ptr<UIGestureRecognizer>> recognizers_;
    ResponderRef<UIResponder> controller_;

    std::vector<std::shared_ptr<NSLayoutConstraint>> constraints_;
    long subtreeConstraintCount_ = 0;  // installed on this view and its descendants
    bool translatesMask_ = true;
    bool needsUpdateConstraints_ = false;
    UILayoutPriority hugging_[2] = {UILayoutPriorityDefaultLow, UILayoutPriorityDefaultLow};
    UILayoutPriority resistance_[2] = {UILayoutPriorityDefaultHigh, UILayoutPriorityDefaultHigh};
    uint64_t intrinsicGeneration_ = 0;                // counts invalidateIntrinsicContentSize calls
    std::unique_ptr<detail::LayoutMemo> layoutMemo_;  // the subtree's last solve, as root

    std::unique_ptr<std::map<const void*, std::any>> associated_;
};
