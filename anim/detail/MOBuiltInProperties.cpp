/*
 * Maps property names to pairs of blocks that move one property of an object into a flat run of
 * CGFloats and back. The typed lambdas in the table know their class and component count;
 * builtIn() wraps them in blocks that take an untyped object and a span of unknown length, and
 * check both before calling through. Small converters fix the order in which points, sizes,
 * rectangles and colours are laid out, so that what a read block puts out can go straight into the
 * matching write block. The table is built once, on the first call of builtInProperties(), and
 * handed out as a read-only view.
 */
#include "anim/detail/MOBuiltInProperties.h"

#include <array>
#include <vector>

#include "anim/MOColor.h"
#include "anim/MOLayerTransform.h"
#include "platform/uikit/CAShapeLayer.h"
#include "platform/uikit/NSLayoutConstraint.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UIScrollView.h"
#include "platform/uikit/UIView.h"

namespace MO::detail {

namespace {

// A property of the objects of class T with N components: read(T&, span<CGFloat, N>) and
// write(T&, span<const CGFloat, N>) run only for an object of that class and a span of at
// least N values.
template <class T, size_t N, class Read, class Write>
BuiltInProperty builtIn(const char* name, CGFloat threshold, Read read, Write write) {
    // N stands both in the entry and in the block types, so the count that callers see cannot
    // drift from what the lambdas touch.
    return {
        name,
        N,
        [read](const MOObject& object, std::span<CGFloat> values) {
            // The class is tested at call time, as the block is given only a MOObject. With
            // another class or a short span nothing is read and the caller's values keep what they
            // held, so a caller that needs to notice must fill them beforehand. A longer span is
            // cut: with N = 2 and four values, only the first two are filled.
            T* target = object.as<T>();
            if (target && values.size() >= N) read(*target, values.template first<N>());
        },
        [write](const MOObject& object, std::span<const CGFloat> values) {
            // The same two tests guard the write; when one fails the object is left as it was and
            // nothing is reported.
            T* target = object.as<T>();
            if (target && values.size() >= N) write(*target, values.template first<N>());
        },
        threshold,
    };
}

using Values1 = std::span<CGFloat, 1>;
using Values2 = std::span<CGFloat, 2>;
using Values4 = std::span<CGFloat, 4>;
using Written1 = std::span<const CGFloat, 1>;
using Written2 = std::span<const CGFloat, 2>;
using Written4 = std::span<const CGFloat, 4>;

// The put helpers and their counterparts must keep the same component order. If only one side
// changed, reading a value and writing it back would swap the components.
void putPoint(Values2 v, CGPoint p) { v[0] = p.x, v[1] = p.y; }
void putSize(Values2 v, CGSize s) { v[0] = s.width, v[1] = s.height; }
CGPoint pointOf(Written2 v) { return {v[0], v[1]}; }
CGSize sizeOf(Written2 v) { return {v[0], v[1]}; }
// A rectangle is laid out as x, y, width, height: origin (5, 10) with size 100 by 40 becomes 5,
// 10, 100, 40.
void putRect(Values4 v, const CGRect& r) {
    v[0] = r.origin.x, v[1] = r.origin.y, v[2] = r.size.width, v[3] = r.size.height;
}
CGRect rectOf(Written4 v) { return CGRect::make(v[0], v[1], v[2], v[3]); }
// The copy has no bounds check of its own; it fits because both the array and the span have a
// fixed length of four.
void putRGBA(Values4 v, const std::array<CGFloat, 4>& rgba) {
    std::copy(rgba.begin(), rgba.end(), v.begin());
}

// Entries keep the order in which they are pushed, which is the fixed order that the header
// promises. A new entry needs a name not yet used, a component count equal to the extent of the
// spans in its two lambdas, and a threshold in the property's own units.
std::vector<BuiltInProperty> makeBuiltInProperties() {
    std::vector<BuiltInProperty> table;
    // Matches the number of entries below, so the vector allocates once. A larger table would
    // still work, at the price of a reallocation, but the count in the header's comment would have
    // to change too.
    table.reserve(50);
    // --- Layers
    table.push_back(builtIn<CALayer, 4>(
        "backgroundColor", 0.01,
        [](CALayer& l, Values4 v) { putRGBA(v, MOColorGetRGBA(l.backgroundColor())); },
        [](CALayer& l, Written4 v) { l.setBackgroundColor(MOColorCreateRGBA(v)); }));
    // Writes the origin along with the size, and takes negative sizes as they come; the "size"
    // entry further down does neither.
    table.push_back(builtIn<CALayer, 4>(
        "bounds", 1.0, [](CALayer& l, Values4 v) { putRect(v, l.bounds()); },
        [](CALayer& l, Written4 v) { l.setBounds(rectOf(v)); }));
    table.push_back(builtIn<CALayer, 1>(
        "cornerRadius", 0.01, [](CALayer& l, Values1 v) { v[0] = l.cornerRadius(); },
        [](CALayer& l, Written1 v) { l.setCornerRadius(v[0]); }));
    table.push_back(builtIn<CALayer, 1>(
        "borderWidth", 0.01, [](CALayer& l, Values1 v) { v[0] = l.borderWidth(); },
        [](CALayer& l, Written1 v) { l.setBorderWidth(v[0]); }));
    table.push_back(builtIn<CALayer, 4>(
        "borderColor", 0.01,
        [](CALayer& l, Values4 v) { putRGBA(v, MOColorGetRGBA(l.borderColor())); },
        [](CALayer& l, Written4 v) { l.setBorderColor(MOColorCreateRGBA(v)); }));
    table.push_back(builtIn<CALayer, 2>(
        "position", 1.0, [](CALayer& l, Values2 v) { putPoint(v, l.position()); },
        [](CALayer& l, Written2 v) { l.setPosition(pointOf(v)); }));
    // Shares its state with "position" and "positionY".
    table.push_back(builtIn<CALayer, 1>(
        "positionX", 1.0, [](CALayer& l, Values1 v) { v[0] = l.position().x; },
        [](CALayer& l, Written1 v) {
            // The other coordinate is read afresh at the moment of writing, so separate animations
            // of x and y can run on one layer without undoing each other. With the layer at (10,
            // 20), writing 35 gives (35, 20).
            l.setPosition({v[0], l.position().y});
        }));
    table.push_back(builtIn<CALayer, 1>(
        "positionY", 1.0, [](CALayer& l, Values1 v) { v[0] = l.position().y; },
        [](CALayer& l, Written1 v) {
            // The mirror of "positionX": x is taken from the layer as it stands now.
            l.setPosition({l.position().x, v[0]});
        }));
    // The value is narrowed to float on the way in, so a read after a write can differ from the
    // written number in the last digits; compare with a tolerance.
    table.push_back(builtIn<CALayer, 1>(
        "opacity", 0.01, [](CALayer& l, Values1 v) { v[0] = l.opacity(); },
        [](CALayer& l, Written1 v) { l.setOpacity(static_cast<float>(v[0])); }));
    // The scale, translation and rotation entries do no matrix work here. They pass the layer to
    // the helpers of MOLayerTransform.h, so a change in how a component is taken from or put into
    // a transform belongs there.
    table.push_back(builtIn<CALayer, 1>(
        "scaleX", 0.005, [](CALayer& l, Values1 v) { v[0] = MOLayerGetScaleX(&l); },
        [](CALayer& l, Written1 v) { MOLayerSetScaleX(&l, v[0]); }));
    table.push_back(builtIn<CALayer, 1>(
        "scaleY", 0.005, [](CALayer& l, Values1 v) { v[0] = MOLayerGetScaleY(&l); },
        [](CALayer& l, Written1 v) { MOLayerSetScaleY(&l, v[0]); }));
    // The pair travels as a CGPoint whose x and y are the two scale factors, not a position; this
    // lets putPoint and pointOf serve here as well.
    table.push_back(builtIn<CALayer, 2>(
        "scaleXY", 0.005, [](CALayer& l, Values2 v) { putPoint(v, MOLayerGetScaleXY(&l)); },
        [](CALayer& l, Written2 v) { MOLayerSetScaleXY(&l, pointOf(v)); }));
    // The names with the "sub" prefix go through helpers of their own, so they must not be merged
    // with the plain scale and translation entries.
    table.push_back(builtIn<CALayer, 2>(
        "subscaleXY", 0.005, [](CALayer& l, Values2 v) { putPoint(v, MOLayerGetSubScaleXY(&l)); },
        [](CALayer& l, Written2 v) { MOLayerSetSubScaleXY(&l, pointOf(v)); }));
    table.push_back(builtIn<CALayer, 1>(
        "translationX", 1.0, [](CALayer& l, Values1 v) { v[0] = MOLayerGetTranslationX(&l); },
        [](CALayer& l, Written1 v) { MOLayerSetTranslationX(&l, v[0]); }));
    table.push_back(builtIn<CALayer, 1>(
        "translationY", 1.0, [](CALayer& l, Values1 v) { v[0] = MOLayerGetTranslationY(&l); },
        [](CALayer& l, Written1 v) { MOLayerSetTranslationY(&l, v[0]); }));
    table.push_back(builtIn<CALayer, 1>(
        "translationZ", 1.0, [](CALayer& l, Values1 v) { v[0] = MOLayerGetTranslationZ(&l); },
        [](CALayer& l, Written1 v) { MOLayerSetTranslationZ(&l, v[0]); }));
    table.push_back(builtIn<CALayer, 2>(
        "translationXY", 1.0,
        [](CALayer& l, Values2 v) { putPoint(v, MOLayerGetTranslationXY(&l)); },
        [](CALayer& l, Written2 v) { MOLayerSetTranslationXY(&l, pointOf(v)); }));
    table.push_back(builtIn<CALayer, 1>(
        "subtranslationX", 1.0, [](CALayer& l, Values1 v) { v[0] = MOLayerGetSubTranslationX(&l); },
        [](CALayer& l, Written1 v) { MOLayerSetSubTranslationX(&l, v[0]); }));
    table.push_back(builtIn<CALayer, 1>(
        "subtranslationY", 1.0, [](CALayer& l, Values1 v) { v[0] = MOLayerGetSubTranslationY(&l); },
        [](CALayer& l, Written1 v) { MOLayerSetSubTranslationY(&l, v[0]); }));
    table.push_back(builtIn<CALayer, 1>(
        "subtranslationZ", 1.0, [](CALayer& l, Values1 v) { v[0] = MOLayerGetSubTranslationZ(&l); },
        [](CALayer& l, Written1 v) { MOLayerSetSubTranslationZ(&l, v[0]); }));
    table.push_back(builtIn<CALayer, 2>(
        "subtranslationXY", 1.0,
        [](CALayer& l, Values2 v) { putPoint(v, MOLayerGetSubTranslationXY(&l)); },
        [](CALayer& l, Written2 v) { MOLayerSetSubTranslationXY(&l, pointOf(v)); }));
    table.push_back(builtIn<CALayer, 1>(
        "zPosition", 1.0, [](CALayer& l, Values1 v) { v[0] = l.zPosition(); },
        [](CALayer& l, Written1 v) { l.setZPosition(v[0]); }));
    // Animates the size alone, with width first and height second.
    table.push_back(builtIn<CALayer, 2>(
        "size", 1.0, [](CALayer& l, Values2 v) { putSize(v, l.bounds().size); },
        [](CALayer& l, Written2 v) {
            // One negative component rejects the whole write: (-1, 50) changes neither width nor
            // height, and the layer keeps its last size. This matters for animations that swing
            // below zero on their way to a small size.
            if (v[0] < 0 || v[1] < 0) return;  // no negative sizes
            // The current origin is read back and passed on, so a scrolled or shifted bounds
            // origin survives the change of size.
            l.setBounds({l.bounds().origin, sizeOf(v)});
        }));
    // The bare name means the rotation about z; the other two axes carry their letter in the name.
    table.push_back(builtIn<CALayer, 1>(
        "rotation", 0.01, [](CALayer& l, Values1 v) { v[0] = MOLayerGetRotationZ(&l); },
        [](CALayer& l, Written1 v) { MOLayerSetRotationZ(&l, v[0]); }));
    table.push_back(builtIn<CALayer, 1>(
        "rotationY", 0.01, [](CALayer& l, Values1 v) { v[0] = MOLayerGetRotationY(&l); },
        [](CALayer& l, Written1 v) { MOLayerSetRotationY(&l, v[0]); }));
    table.push_back(builtIn<CALayer, 1>(
        "rotationX", 0.01, [](CALayer& l, Values1 v) { v[0] = MOLayerGetRotationX(&l); },
        [](CALayer& l, Written1 v) { MOLayerSetRotationX(&l, v[0]); }));
    table.push_back(builtIn<CALayer, 4>(
        "shadowColor", 0.01,
        [](CALayer& l, Values4 v) { putRGBA(v, MOColorGetRGBA(l.shadowColor())); },
        [](CALayer& l, Written4 v) { l.setShadowColor(MOColorCreateRGBA(v)); }));
    // Laid out as width, height. Negative components are passed on, unlike in "size", because a
    // shadow may well fall to the left or upwards.
    table.push_back(builtIn<CALayer, 2>(
        "shadowOffset", 0.01, [](CALayer& l, Values2 v) { putSize(v, l.shadowOffset()); },
        [](CALayer& l, Written2 v) { l.setShadowOffset(sizeOf(v)); }));
    table.push_back(builtIn<CALayer, 1>(
        "shadowOpacity", 0.01, [](CALayer& l, Values1 v) { v[0] = l.shadowOpacity(); },
        [](CALayer& l, Written1 v) { l.setShadowOpacity(static_cast<float>(v[0])); }));
    table.push_back(builtIn<CALayer, 1>(
        "shadowRadius", 0.01, [](CALayer& l, Values1 v) { v[0] = l.shadowRadius(); },
        [](CALayer& l, Written1 v) { l.setShadowRadius(v[0]); }));
    // --- Shape layers
    table.push_back(builtIn<CAShapeLayer, 1>(
        "shapeLayer.strokeStart", 0.01, [](CAShapeLayer& l, Values1 v) { v[0] = l.strokeStart(); },
        [](CAShapeLayer& l, Written1 v) { l.setStrokeStart(v[0]); }));
    // The shape layer entries ask for a CAShapeLayer, so on a plain CALayer their blocks do
    // nothing.
    table.push_back(builtIn<CAShapeLayer, 1>(
        "shapeLayer.strokeEnd", 0.01, [](CAShapeLayer& l, Values1 v) { v[0] = l.strokeEnd(); },
        [](CAShapeLayer& l, Written1 v) { l.setStrokeEnd(v[0]); }));
    table.push_back(builtIn<CAShapeLayer, 4>(
        "shapeLayer.strokeColor", 0.01,
        [](CAShapeLayer& l, Values4 v) { putRGBA(v, MOColorGetRGBA(l.strokeColor())); },
        [](CAShapeLayer& l, Written4 v) { l.setStrokeColor(MOColorCreateRGBA(v)); }));
    table.push_back(builtIn<CAShapeLayer, 4>(
        "shapeLayer.fillColor", 0.01,
        [](CAShapeLayer& l, Values4 v) { putRGBA(v, MOColorGetRGBA(l.fillColor())); },
        [](CAShapeLayer& l, Written4 v) { l.setFillColor(MOColorCreateRGBA(v)); }));
    table.push_back(builtIn<CAShapeLayer, 1>(
        "shapeLayer.lineWidth", 0.01, [](CAShapeLayer& l, Values1 v) { v[0] = l.lineWidth(); },
        [](CAShapeLayer& l, Written1 v) { l.setLineWidth(v[0]); }));
    // --- Layout constraints
    table.push_back(builtIn<NSLayoutConstraint, 1>(
        "layoutConstraint.constant", 0.01,
        [](NSLayoutConstraint& c, Values1 v) { v[0] = c.constant(); },
        [](NSLayoutConstraint& c, Written1 v) { c.setConstant(v[0]); }));
    // --- Views
    table.push_back(builtIn<UIView, 1>(
        "view.alpha", 0.01, [](UIView& view, Values1 v) { v[0] = view.alpha(); },
        [](UIView& view, Written1 v) { view.setAlpha(v[0]); }));
    // View colours are UIColor objects and need the MOUIColor helpers, where layer colours use the
    // MOColor ones. The raw pointer from get() is used only within this expression, for which the
    // returned smart pointer stays alive.
    table.push_back(builtIn<UIView, 4>(
        "view.backgroundColor", 0.01,
        [](UIView& view, Values4 v) { putRGBA(v, MOUIColorGetRGBA(view.backgroundColor().get())); },
        [](UIView& view, Written4 v) { view.setBackgroundColor(MOUIColorCreateRGBA(v)); }));
    table.push_back(builtIn<UIView, 2>(
        "view.center", 1.0, [](UIView& view, Values2 v) { putPoint(v, view.center()); },
        [](UIView& view, Written2 v) { view.setCenter(pointOf(v)); }));
    table.push_back(builtIn<UIView, 4>(
        "view.frame", 1.0, [](UIView& view, Values4 v) { putRect(v, view.frame()); },
        [](UIView& view, Written4 v) { view.setFrame(rectOf(v)); }));
    // The view's scale entries act on its layer through the same helpers as "scaleX", "scaleY" and
    // "scaleXY". Animating the scale of a view and of its layer at once therefore touches one
    // value, and the later write wins.
    table.push_back(builtIn<UIView, 1>(
        "view.scaleX", 0.005,
        [](UIView& view, Values1 v) { v[0] = MOLayerGetScaleX(view.layer().get()); },
        [](UIView& view, Written1 v) { MOLayerSetScaleX(view.layer().get(), v[0]); }));
    table.push_back(builtIn<UIView, 1>(
        "view.scaleY", 0.005,
        [](UIView& view, Values1 v) { v[0] = MOLayerGetScaleY(view.layer().get()); },
        [](UIView& view, Written1 v) { MOLayerSetScaleY(view.layer().get(), v[0]); }));
    table.push_back(builtIn<UIView, 2>(
        "view.scaleXY", 0.005,
        [](UIView& view, Values2 v) { putPoint(v, MOLayerGetScaleXY(view.layer().get())); },
        [](UIView& view, Written2 v) { MOLayerSetScaleXY(view.layer().get(), pointOf(v)); }));
    table.push_back(builtIn<UIView, 4>(
        "view.tintColor", 0.01,
        [](UIView& view, Values4 v) { putRGBA(v, MOUIColorGetRGBA(view.tintColor().get())); },
        [](UIView& view, Written4 v) { view.setTintColor(MOUIColorCreateRGBA(v)); }));
    // --- Scroll views
    table.push_back(builtIn<UIScrollView, 2>(
        "scrollView.contentOffset", 1.0,
        [](UIScrollView& s, Values2 v) { putPoint(v, s.contentOffset()); },
        [](UIScrollView& s, Written2 v) { s.setContentOffset(pointOf(v), false); }));
    // Laid out as width, height and set without a check for negative values.
    table.push_back(builtIn<UIScrollView, 2>(
        "scrollView.contentSize", 1.0,
        [](UIScrollView& s, Values2 v) { putSize(v, s.contentSize()); },
        [](UIScrollView& s, Written2 v) { s.setContentSize(sizeOf(v)); }));
    table.push_back(builtIn<UIScrollView, 1>(
        "scrollView.zoomScale", 0.005, [](UIScrollView& s, Values1 v) { v[0] = s.zoomScale(); },
        [](UIScrollView& s, Written1 v) { s.setZoomScale(v[0]); }));
    table.push_back(builtIn<UIScrollView, 4>(
        "scrollView.contentInset", 1.0,
        [](UIScrollView& s, Values4 v) {
            // The order is top, left, bottom, right, not the x before y of points and sizes.
            // Insets of 10 at the top and 20 at the bottom read as 10, 0, 20, 0.
            const UIEdgeInsets i = s.contentInset();
            v[0] = i.top, v[1] = i.left, v[2] = i.bottom, v[3] = i.right;
        },
        [](UIScrollView& s, Written4 v) {
            // Must take the values in the order in which the read block lays them out, or vertical
            // and horizontal insets would change places.
            s.setContentInset(UIEdgeInsets::make(v[0], v[1], v[2], v[3]));
        }));
    // --- Navigation bars and labels
    table.push_back(builtIn<UINavigationBar, 4>(
        "navigationBar.barTintColor", 0.01,
        [](UINavigationBar& bar, Values4 v) {
            putRGBA(v, MOUIColorGetRGBA(bar.barTintColor().get()));
        },
        [](UINavigationBar& bar, Written4 v) { bar.setBarTintColor(MOUIColorCreateRGBA(v)); }));
    table.push_back(builtIn<UILabel, 4>(
        "label.textColor", 0.01,
        [](UILabel& label, Values4 v) { putRGBA(v, MOUIColorGetRGBA(label.textColor().get())); },
        [](UILabel& label, Written4 v) { label.setTextColor(MOUIColorCreateRGBA(v)); }));
    return table;
}

}  // namespace

// The span points into the static vector, which is const and so cannot reallocate; callers may
// keep the span, or pointers to its entries, while the process runs.
std::span<const BuiltInProperty> builtInProperties() {
    static const std::vector<BuiltInProperty> table = makeBuiltInProperties();
    return table;
}

}  // namespace MO::detail
