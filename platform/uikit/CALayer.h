#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/CATransform3D.h"
#include "platform/graphics/CGColor.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/CGImage.h"
#include "platform/graphics/CGPath.h"
#include "platform/uikit/CAAnimation.h"
#include "platform/uikit/NSValue.h"

class CALayer;
class CGBitmapContext;
class UIView;
namespace detail {
class LayerRenderer;
class LayerRendererAccess;
class AnimationEngine;
struct RenderCache;
}  // namespace detail

// How contents fit the bounds (contentsGravity).
inline constexpr const char* kCAGravityCenter = "center";
inline constexpr const char* kCAGravityTop = "top";
inline constexpr const char* kCAGravityBottom = "bottom";
inline constexpr const char* kCAGravityLeft = "left";
inline constexpr const char* kCAGravityRight = "right";
inline constexpr const char* kCAGravityTopLeft = "topLeft";
inline constexpr const char* kCAGravityTopRight = "topRight";
inline constexpr const char* kCAGravityBottomLeft = "bottomLeft";
inline constexpr const char* kCAGravityBottomRight = "bottomRight";
inline constexpr const char* kCAGravityResize = "resize";
inline constexpr const char* kCAGravityResizeAspect = "resizeAspect";
inline constexpr const char* kCAGravityResizeAspectFill = "resizeAspectFill";

// What a layer's delegate may do for it. Optional methods with defaults.
class CALayerDelegate {
public:
    virtual ~CALayerDelegate() = default;
    // Draws the layer's content (drawLayer:inContext:), in the layer's bounds coordinates,
    // y down.
    virtual void drawLayerInContext(CALayer& /*layer*/, CGContext& /*context*/) {}
    // Lays out the sublayers (layoutSublayersOfLayer:).
    virtual void layoutSublayersOfLayer(CALayer& /*layer*/) {}
    // The action for a change of the property key (actionForLayer:forKey:): nullopt to let
    // the layer look further, nullptr for no action, or an animation to run.
    virtual std::optional<std::shared_ptr<CAAnimation>> actionForLayer(CALayer& /*layer*/,
                                                                       std::string_view /*key*/) {
        return std::nullopt;
    }
};

// A rectangle of visual content in a tree (the platform's CALayer): geometry, background,
// border, corners, shadow, an image or drawn content, sublayers, a mask, and animations.
//
// Geometry: bounds is the layer's own coordinate space; position is where the anchor point
// (a unit point in bounds, default the centre) lies in the superlayer; transform turns and
// scales about the anchor; sublayerTransform does the same to every sublayer about this
// layer's anchor. frame is derived: the box of the transformed bounds in the superlayer.
// Coordinates are y down. 3D transforms are drawn flattened (z is ignored, perspective is
// not drawn), as seen straight on; hit testing and conversion use the same flattening.
//
// Model and presentation: setters change the model at once. Animations (addAnimation, or
// the actions that setters run) change only the presentation layer, which follows the
// kit's clock; rendering shows the presentation.
//
// Actions: a change of an animatable property runs an action when one is found, looking in
// order at the delegate (actionForLayer), the actions map, then defaultActionForKey.
// Standalone layers (not a view's) that are in a tree and were made in an earlier turn
// animate implicitly (0.25 s); a view's layer animates only inside view animation blocks.
// CATransaction::setDisableActions(true) turns actions off.
//
// Lifetime: a layer holds its sublayers and mask strongly; the superlayer link is a plain
// back pointer that the superlayer clears when it lets the layer go. A view owns its layer.
// Thread: main thread only (checked in debug builds).
class CALayer : public std::enable_shared_from_this<CALayer> {
public:
    static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }
    CALayer();
    virtual ~CALayer();
    CALayer(const CALayer&) = delete;
    CALayer& operator=(const CALayer&) = delete;

    // --- Tree
    std::shared_ptr<CALayer> superlayer() const;
    CALayer* superlayerPointer() const { return superlayer_; }
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    // Replaces every sublayer.
    void setSublayers(std::vector<std::shared_ptr<CALayer>> layers);
    // Adding a layer takes it from its old superlayer first. Adding a layer to itself or to
    // one of its own sublayers is refused (asserts in debug builds).
    void addSublayer(std::shared_ptr<CALayer> layer);
    // An index past the end appends.
    void insertSublayerAtIndex(std::shared_ptr<CALayer> layer, size_t index);
    // Next to sibling; a sibling that is not a sublayer appends (below: inserts at 0).
    void insertSublayerBelow(std::shared_ptr<CALayer> layer, const CALayer* sibling);
    void insertSublayerAbove(std::shared_ptr<CALayer> layer, const CALayer* sibling);
    void replaceSublayer(const CALayer* old, std::shared_ptr<CALayer> replacement);
    void removeFromSuperlayer();
    // The layer whose alpha masks this one's content (in this layer's coordinates).
    const std::shared_ptr<CALayer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<CALayer> mask);
    bool isDescendantOfLayer(const CALayer* ancestor) const;

    // --- Geometry
    CGRect bounds() const { return p_.bounds; }
    void setBounds(const CGRect& bounds);
    CGPoint position() const { return p_.position; }
    void setPosition(CGPoint position);
    CGFloat zPosition() const { return p_.zPosition; }
    void setZPosition(CGFloat z);
    CGPoint anchorPoint() const { return p_.anchorPoint; }
    void setAnchorPoint(CGPoint anchor);
    const CATransform3D& transform() const { return p_.transform; }
    void setTransform(const CATransform3D& transform);
    CGAffineTransform affineTransform() const { return p_.transform.affineTransform(); }
    void setAffineTransform(const CGAffineTransform& t) {
        setTransform(CATransform3D::makeAffineTransform(t));
    }
    const CATransform3D& sublayerTransform() const { return p_.sublayerTransform; }
    void setSublayerTransform(const CATransform3D& transform);
    CGRect frame() const;
    // Sets position and the bounds size (the bounds origin stays) as if the transform were
    // the identity.
    void setFrame(const CGRect& frame);

    // --- Appearance
    bool isHidden() const { return p_.hidden; }
    void setHidden(bool hidden);
    float opacity() const { return p_.opacity; }
    void setOpacity(float opacity);
    bool masksToBounds() const { return p_.masksToBounds; }
    void setMasksToBounds(bool masks);
    bool isOpaque() const { return p_.opaque; }
    void setOpaque(bool opaque);
    const std::shared_ptr<CGColor>& backgroundColor() const { return p_.backgroundColor; }
    void setBackgroundColor(std::shared_ptr<CGColor> color);
    CGFloat cornerRadius() const { return p_.cornerRadius; }
    void setCornerRadius(CGFloat radius);
    CGFloat borderWidth() const { return p_.borderWidth; }
    void setBorderWidth(CGFloat width);
    // Default opaque black.
    const std::shared_ptr<CGColor>& borderColor() const { return p_.borderColor; }
    void setBorderColor(std::shared_ptr<CGColor> color);
    // Default opaque black.
    const std::shared_ptr<CGColor>& shadowColor() const { return p_.shadowColor; }
    void setShadowColor(std::shared_ptr<CGColor> color);
    // 0 (no shadow) by default.
    float shadowOpacity() const { return p_.shadowOpacity; }
    void setShadowOpacity(float opacity);
    // Default (0, -3), as the platform's.
    CGSize shadowOffset() const { return p_.shadowOffset; }
    void setShadowOffset(CGSize offset);
    // Blur radius in points; default 3.
    CGFloat shadowRadius() const { return p_.shadowRadius; }
    void setShadowRadius(CGFloat radius);
    // The shadow's shape; without one the shadow follows the alpha of the layer's content.
    // The layer keeps its own copy.
    const std::shared_ptr<const CGPath>& shadowPath() const { return p_.shadowPath; }
    void setShadowPath(const std::shared_ptr<const CGPath>& path);
    // An image drawn into the bounds by contentsGravity (default resize).
    const std::shared_ptr<CGImage>& contents() const { return p_.contents; }
    void setContents(std::shared_ptr<CGImage> image);
    const std::string& contentsGravity() const { return p_.contentsGravity; }
    void setContentsGravity(std::string gravity);
    // Pixels per point of contents and of drawn content (default 1; views use the screen's).
    CGFloat contentsScale() const { return p_.contentsScale; }
    void setContentsScale(CGFloat scale);
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }

    // --- Drawing
    void setNeedsDisplay();
    void setNeedsDisplayInRect(const CGRect& rect);
    bool needsDisplay() const { return needsDisplay_; }
    // Draws now when the layer asked to be drawn.
    void displayIfNeeded();
    // Makes the layer's drawn content: a bitmap of the bounds at contentsScale, cleared,
    // with drawInContext() drawing into it (y down, in bounds coordinates). Content that
    // draws nothing keeps no bitmap. A layer in a visible window of which only a small part
    // shows (a long card in a scrolled list) has a bitmap of that part and some room around
    // it only, so that its drawing costs what shows; the renderer draws it again when more
    // of it is to show (see drawnPart()).
    virtual void display();
    // The part of the bounds (from their origin, in points) that the bitmap holds: all of
    // them unless display() drew a part; zero without a bitmap.
    CGRect drawnPart() const { return backing_ ? backingPart_ : CGRectZero; }
    // The bytes of the bitmap the layer keeps for its drawn content; 0 when it keeps none.
    size_t backingBytes() const;
    // Default: the delegate's drawLayerInContext.
    virtual void drawInContext(CGContext& context);
    // Whether a bounds change asks for display (default false: content is stretched).
    bool needsDisplayOnBoundsChange() const { return needsDisplayOnBoundsChange_; }
    void setNeedsDisplayOnBoundsChange(bool needs) { needsDisplayOnBoundsChange_ = needs; }

    // --- Layout
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    // Lays out this layer (and first any ancestor that asked) and then its sublayers that
    // asked, top down.
    void layoutIfNeeded();
    // Default: the delegate's layoutSublayersOfLayer.
    virtual void layoutSublayers();

    // --- Delegate and actions
    std::shared_ptr<CALayerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<CALayerDelegate> delegate) { delegate_ = std::move(delegate); }
    // Key to action; a null entry means "no action" for that key.
    const std::map<std::string, std::shared_ptr<CAAnimation>, std::less<>>& actions() const {
        return actions_;
    }
    void setActions(std::map<std::string, std::shared_ptr<CAAnimation>, std::less<>> actions) {
        actions_ = std::move(actions);
    }
    // The action for a change of key by the lookup order above, or nullptr.
    virtual std::shared_ptr<CAAnimation> actionForKey(std::string_view key);
    // The implicit animation of an animatable key: a basic animation with the transaction's
    // duration and curve; nullptr for other keys.
    static std::shared_ptr<CAAnimation> defaultActionForKey(std::string_view key);

    // --- Animations
    // Animation times are the media time (CACurrentMediaTime); layers have no timing of
    // their own (no layer speed or time offset).
    // Adds a copy of the animation under key (an empty key: one no other key replaces). A
    // property animation without a key path gets the key; a begin time of 0 becomes now.
    // An animation already under the key is removed first (it stops, not finished).
    void addAnimation(const std::shared_ptr<CAAnimation>& animation, std::string key);
    // The running copy, or nullptr.
    std::shared_ptr<CAAnimation> animationForKey(std::string_view key) const;
    void removeAnimationForKey(std::string_view key);
    void removeAllAnimations();
    // Keys of the animations added with one, in order.
    std::vector<std::string> animationKeys() const;
    bool hasAnimations() const { return !animations_.empty(); }
    // Whether a running view animation keeps touches from this layer's view.
    bool animationsBlockUserInteraction() const;

    // A copy showing the animated values now (the same object is refreshed on each call,
    // so keep values, not the object, across turns). Its tree links are empty.
    std::shared_ptr<CALayer> presentationLayer();
    // The layer itself for a model layer; the model for a presentation copy.
    std::shared_ptr<CALayer> modelLayer();

    // --- Coordinates and hit testing
    // Points between this layer's bounds and another layer's in the same tree (or in
    // different trees, as if both roots sat at the same place); nullptr means the root's
    // superlayer space.
    CGPoint convertPointToLayer(CGPoint point, const CALayer* layer) const;
    CGPoint convertPointFromLayer(CGPoint point, const CALayer* layer) const;
    CGRect convertRectToLayer(const CGRect& rect, const CALayer* layer) const;
    CGRect convertRectFromLayer(const CGRect& rect, const CALayer* layer) const;
    // Maps a point from the superlayer's bounds space into this layer's, and back.
    CGPoint pointFromSuperlayer(CGPoint point) const;
    CGPoint pointToSuperlayer(CGPoint point) const;
    // The deepest layer at a point of the superlayer's space (hidden layers and what a
    // masking layer cuts off excluded), or nullptr.
    std::shared_ptr<CALayer> hitTest(CGPoint point);
    // Whether a point of this layer's space lies in its bounds.
    virtual bool containsPoint(CGPoint point) const;

    // --- Key-value access for animations and callers: "bounds", "bounds.origin",
    // "bounds.size", "bounds.size.width", "bounds.size.height", "bounds.origin.x",
    // "bounds.origin.y", "position", "position.x", "position.y", "anchorPoint", "zPosition",
    // "transform", "sublayerTransform" and their components (".scale", ".scale.x/y/z",
    // ".rotation", ".rotation.x/y/z", ".translation", ".translation.x/y/z"), "opacity",
    // "hidden", "masksToBounds", "backgroundColor", "cornerRadius", "borderWidth",
    // "borderColor", "shadowColor", "shadowOpacity", "shadowOffset", "shadowRadius",
    // "shadowPath", "contents", "contentsScale", "frame". Unknown keys read as nothing and
    // answer false when set.
    virtual NSValue valueForKeyPath(std::string_view keyPath) const;
    virtual bool setValueForKeyPath(std::string_view keyPath, const NSValue& value);

    // --- Rendering
    // Draws the layer tree (model values, without this layer's own position and
    // transform) into the context's current space, this layer's bounds at the origin.
    void renderInContext(CGContext& context);

    // For the kit: a window's root layer is visible (the end-of-turn pass draws only what
    // is on screen).
    bool isVisibleWindowRoot() const { return visibleWindowRoot_; }
    void setVisibleWindowRoot(bool visible) { visibleWindowRoot_ = visible; }
    // For the kit: the view whose layer this is (cleared when the view goes).
    UIView* owningView() const { return view_; }
    void setOwningView(UIView* view) { view_ = view; }
    // For the kit: bumped by every change of this layer's tree that shows when drawn.
    uint64_t subtreeVersion() const { return subtreeVersion_; }
    // When a change counts for the screen: only when something could show it, or always (a
    // layer shown or hidden, a window too before it is marked visible).
    enum class Counts { WhenShown, Always };
    void markRenderChanged(Counts counts = Counts::WhenShown);

protected:
    // The model values, in one block so that a presentation copy takes them at once.
    struct Properties {
        CGRect bounds;
        CGPoint position;
        CGFloat zPosition = 0;
        CGPoint anchorPoint{0.5, 0.5};
        CATransform3D transform;
        CATransform3D sublayerTransform;
        bool hidden = false;
        float opacity = 1;
        bool masksToBounds = false;
        bool opaque = false;
        std::shared_ptr<CGColor> backgroundColor;
        CGFloat cornerRadius = 0;
        CGFloat borderWidth = 0;
        std::shared_ptr<CGColor> borderColor;
        std::shared_ptr<CGColor> shadowColor;
        float shadowOpacity = 0;
        CGSize shadowOffset{0, -3};
        CGFloat shadowRadius = 3;
        std::shared_ptr<const CGPath> shadowPath;
        std::shared_ptr<CGImage> contents;
        std::string contentsGravity = kCAGravityResize;
        CGFloat contentsScale = 1;
    };

    // What a subclass adds to presentation copies: a fresh, empty layer of its own class,
    // and the copy of its own model values.
    virtual std::shared_ptr<CALayer> makePresentationCopy() const;
    virtual void copyPresentationValues(CALayer& target) const;
    // Whether the layer draws anything through display() (default: when it has a
    // delegate or a view, or is a subclass that overrides drawing).
    virtual bool drawsContent() const;

    bool isPresentation() const { return isPresentation_; }

    // A property change: captures what the action needs before the change, then after it
    // marks the layer changed and runs the action. Setters go through setProperty.
    struct Change {
        bool mayAnimate = false;
        NSValue previous;       // the presentation value before the change
        NSValue previousModel;  // the model value before the change
    };
    Change willChange(std::string_view key);
    void didChange(std::string_view key, const Change& change);
    // Sets field to value as one property change; nothing when same(field, value). Answers
    // whether it changed.
    template <class T, class Same = std::equal_to<>>
    bool setProperty(T& field, T value, std::string_view key, Same same = {}) {
        if (same(field, value)) return false;
        Change change = willChange(key);
        field = std::move(value);
        didChange(key, change);
        return true;
    }
    // Colours compare by their components; null only equals null.
    static bool sameColor(const std::shared_ptr<CGColor>& a, const std::shared_ptr<CGColor>& b);

    Properties p_;

private:
    friend class detail::LayerRendererAccess;
    friend class detail::AnimationEngine;
    // display(), with the bitmap holding at least want (a part of the bounds from their
    // origin, as drawnPart()), when given, and what shows of the layer in its window.
    void displayCovering(const CGRect* want);
    // What shows of the bounds (from their origin) in the layer's visible window, by the
    // model's geometry; null when the layer is in no visible window.
    CGRect partInSight() const;

    struct RunningAnimation {
        std::string key;
        std::shared_ptr<CAAnimation> animation;
        uint64_t id;
    };

    void attachSublayer(const std::shared_ptr<CALayer>& layer, size_t index);
    void detachFromSuperlayer();
    void markDescendantNeedsLayout();
    bool mayRunActions() const;
    // Called by the engine when an animation ends or is removed.
    void dropAnimation(uint64_t id);

    CALayer* superlayer_ = nullptr;
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::shared_ptr<CALayer> mask_;
    std::weak_ptr<CALayerDelegate> delegate_;
    UIView* view_ = nullptr;
    std::map<std::string, std::shared_ptr<CAAnimation>, std::less<>> actions_;
    std::vector<RunningAnimation> animations_;
    std::string name_;

    bool isPresentation_ = false;
    std::weak_ptr<CALayer> model_;           // of a presentation copy
    std::shared_ptr<CALayer> presentation_;  // cached copy
    double presentationTime_ = -1;
    uint64_t presentationVersion_ = 0;

    bool needsDisplay_ = false;
    bool needsLayout_ = false;
    bool descendantNeedsLayout_ = false;  // a layer below asked for layout
    bool needsDisplayOnBoundsChange_ = false;
    bool visibleWindowRoot_ = false;
    uint64_t createdTurn_ = 0;
    uint64_t version_ = 1;         // own model changes
    uint64_t subtreeVersion_ = 1;  // own and descendants'

    // Drawn content (display()): a bitmap at contentsScale, or none.
    std::shared_ptr<CGBitmapContext> backing_;
    bool backingHasContent_ = false;  // backing_ is kept only when true
    bool displayed_ = false;          // display() ran drawInContext() for the current content
    CGSize backingSize_;              // points the bitmap was drawn for
    CGPoint backingOrigin_;           // the bounds' origin and
    CGFloat backingScale_ = 0;        // the scale it was drawn at
    CGRect backingPart_;              // the part of those the bitmap holds (drawnPart())
    // The pixels of the bitmap that hold anything (x, y, width, height; top row first): the
    // renderer composites only these, so a large bitmap with a small drawing (a stroke in
    // a layer as large as the whole picture) costs what the drawing covers.
    CGRect backingInk_ = CGRectZero;
    // What the renderer keeps between frames: the blurred shadow, the contents' surface.
    std::shared_ptr<detail::RenderCache> renderCache_;
};
