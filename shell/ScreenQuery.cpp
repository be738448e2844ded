#include "shell/ScreenQuery.h"

#include <algorithm>

#include "platform/foundation/NSJSONSerialization.h"
#include "platform/graphics/UIColor.h"
#include "platform/uikit/UILabel.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITextField.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIWebView.h"
#include "platform/uikit/UIWindow.h"

namespace {

constexpr double kFadedAlpha = 0.01;
// A view at least this opaque, with a background colour at least this opaque, hides what
// lies behind it.
constexpr double kSolidAlpha = 0.99;

struct QueryWalk {
    const std::string& text;
    std::vector<ScreenQuery::Found> exact, partial;
    // The visible parts (window coordinates) of the solid views walked so far: each lies in
    // front of every view walked after it, except the views that hold it.
    std::vector<CGRect> solid;
};

// Whether the view paints its whole bounds without letting anything behind show through:
// its background colour is opaque and so is the view, with the views that hold it
// (opacity is the product of their alphas and its own).
bool querySolid(const UIView& view, double opacity) {
    if (opacity < kSolidAlpha || !view.backgroundColor()) return false;
    CGFloat alpha = 0;
    return view.backgroundColor()->getRed(nullptr, nullptr, nullptr, &alpha) &&
           alpha >= kSolidAlpha;
}

// Adds a text found in view, over the visible rectangle (window coordinates), unless a
// solid view in front (the first solidInFront of walk.solid) covers its middle: a screen
// pushed over the one holding it, a sheet over a list.
void queryAdd(const std::shared_ptr<UIView>& view, const CGRect& visible, bool exact,
              const UIWindow& window, size_t solidInFront, QueryWalk& walk) {
    const CGPoint middle{visible.midX(), visible.midY()};
    const auto covers = [&](const CGRect& solid) { return solid.contains(middle); };
    if (std::any_of(walk.solid.begin(), walk.solid.begin() + std::ptrdiff_t(solidInFront), covers))
        return;
    const CGPoint origin = window.frame().origin;
    ScreenQuery::Found found;
    found.view = view;
    found.visible = CGRect::make(visible.origin.x + origin.x, visible.origin.y + origin.y,
                                 visible.size.width, visible.size.height);
    found.exact = exact;
    // A touch in the middle lands on the view, a view it holds, or one that holds it (a
    // label's button or cell): nothing covers it there.
    auto hit = const_cast<UIWindow&>(window).hitTest(middle, nullptr);
    found.reachable = hit && (hit.get() == view.get() || hit->isDescendantOfView(view.get()) ||
                              view->isDescendantOfView(hit.get()));
    (exact ? walk.exact : walk.partial).push_back(std::move(found));
}

// Asked of a page: the innermost elements whose text (a field's value, else its
// placeholder) is the text, then those that hold it, each as [exact, x, y, width, height]
// of its box in the page's viewport, for those with a box in view. "T" is the text.
constexpr const char* kWebTextScript = R"js((function(T){
var out=[],all=document.querySelectorAll('body *');
function textOf(e){if(e.tagName=='INPUT'||e.tagName=='TEXTAREA')return(e.value||e.placeholder||'').trim();
return(e.innerText||'').trim();}
function seen(e){var s=getComputedStyle(e);return s.visibility!='hidden'&&s.display!='none'&&s.opacity>0.01;}
for(var i=0;i<all.length;i++){var e=all[i];if(!seen(e))continue;var t=textOf(e);
if(t.indexOf(T)<0)continue;var exact=t==T,inner=false;
for(var c=e.firstElementChild;c;c=c.nextElementSibling){var u=textOf(c);
if(seen(c)&&(exact?u==T:u.indexOf(T)>=0)){inner=true;break;}}
if(inner)continue;var r=e.getBoundingClientRect();
if(r.width<=0||r.height<=0||r.bottom<=0||r.right<=0||r.top>=innerHeight||r.left>=innerWidth)continue;
out.push([exact,r.left,r.top,r.width,r.height]);}
return JSON.stringify([innerWidth,out]);}))js";

// The parts of the page a web view shows that show the text, in the web view's points,
// with whether each is exactly the text. None before a page shows.
std::vector<std::pair<CGRect, bool>> queryWebPage(UIWebView& web, const std::string& text) {
    std::vector<std::pair<CGRect, bool>> parts;
    if (!web.pageURL() || text.empty()) return parts;
    const std::optional<Data> literal =
        NSJSONSerialization::dataWithJSONObject(Value::array({text}));
    if (!literal) return parts;
    const std::string answer = web.stringByEvaluatingJavaScriptFromString(
        std::string(kWebTextScript) + "(" + literal->toString() + "[0])");
    const std::optional<Value> value = NSJSONSerialization::JSONObjectWithData(answer);
    if (!value || !value->isArray() || value->size() != 2) return parts;
    // The page's pixels per point: its viewport spans the view's width at any zoom.
    const double viewport = (*value)[0].doubleValue();
    if (viewport <= 0) return parts;
    const double scale = web.bounds().size.width / viewport;
    for (const Value& found : (*value)[1].asArray()) {
        if (!found.isArray() || found.size() != 5) continue;
        const CGRect box =
            CGRect::make(found[1].doubleValue() * scale, found[2].doubleValue() * scale,
                         found[3].doubleValue() * scale, found[4].doubleValue() * scale);
        parts.emplace_back(box.intersection(web.bounds()), found[0].boolValue());
    }
    return parts;
}

// Views in front first: a view's subviews (the last one frontmost) come before the view.
// clip is what the window shows of the view's superview, in window coordinates; opacity
// the product of the alphas of the views that hold it.
void queryVisit(const std::shared_ptr<UIView>& view, const UIWindow& window, CGRect clip,
                double opacity, QueryWalk& walk) {
    if (view->isHidden() || view->alpha() < kFadedAlpha) return;
    opacity *= view->alpha();
    const CGRect frame = view->convertRectToView(view->bounds(), nullptr);
    const CGRect visible = frame.intersection(clip);
    if (visible.isEmpty()) {
        // Subviews may lie outside a view that does not clip; an empty clip ends the walk.
        if (view->clipsToBounds() || clip.isEmpty()) return;
    }
    // The solid views in front of this one; those its subviews add lie in it, not over it.
    const size_t solidInFront = walk.solid.size();
    const CGRect inner = view->clipsToBounds() ? visible : clip;
    const auto& subviews = view->subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        queryVisit(*it, window, inner, opacity, walk);
    if (visible.isEmpty()) return;
    if (querySolid(*view, opacity)) walk.solid.push_back(visible);
    if (auto* web = dynamic_cast<UIWebView*>(view.get())) {
        for (const auto& [part, exact] : queryWebPage(*web, walk.text)) {
            const CGRect shown = web->convertRectToView(part, nullptr).intersection(visible);
            if (!shown.isEmpty()) queryAdd(view, shown, exact, window, solidInFront, walk);
        }
        return;
    }
    const std::string shown = ScreenQuery::textOf(*view);
    if (shown.empty()) return;
    const bool exact = shown == walk.text;
    if (!exact && shown.find(walk.text) == std::string::npos) return;
    queryAdd(view, visible, exact, window, solidInFront, walk);
}

}  // namespace

std::string ScreenQuery::textOf(const UIView& view) {
    if (auto* label = dynamic_cast<const UILabel*>(&view)) return label->text();
    if (auto* field = dynamic_cast<const UITextField*>(&view)) {
        if (field->text().empty()) return field->placeholder();
        if (!field->isSecureTextEntry()) return field->text();
        std::string bullets;  // what a secret field shows: a bullet a character
        for (unsigned char c : field->text())
            if ((c & 0xC0) != 0x80) bullets += "•";
        return bullets;
    }
    if (auto* textView = dynamic_cast<const UITextView*>(&view)) return textView->text();
    // A view that draws its text itself (a bar's button or title) names it; one with
    // subviews leaves that to them (a button's title label).
    if (view.hasSetAccessibilityLabel() || view.subviews().empty())
        return view.accessibilityLabel();
    return std::string();
}

namespace {

// Visible windows, frontmost first: highest level first, the newer in front among equals.
std::vector<std::shared_ptr<UIWindow>> queryWindowsFrontFirst() {
    auto windows = UIWindow::allWindows();
    windows.erase(
        std::remove_if(windows.begin(), windows.end(), [](const auto& w) { return w->isHidden(); }),
        windows.end());
    // Highest level first; among equals the newer in front, as the screen draws them.
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return a->windowLevel() < b->windowLevel();
    });
    std::reverse(windows.begin(), windows.end());
    return windows;
}

}  // namespace

std::shared_ptr<UIWindow> ScreenQuery::windowAt(CGPoint point) {
    for (const auto& window : queryWindowsFrontFirst()) {
        const CGPoint at = window->frame().origin;
        if (window->hitTest(CGPoint{point.x - at.x, point.y - at.y}, nullptr)) return window;
    }
    return UIWindow::keyWindow();
}

std::vector<ScreenQuery::Found> ScreenQuery::viewsShowing(const std::string& text) {
    const auto windows = queryWindowsFrontFirst();
    const CGRect screen = UIScreen::mainScreen()->bounds();
    QueryWalk walk{text, {}, {}, {}};
    for (size_t k = 0; k < windows.size(); ++k) {
        const auto& window = windows[k];
        const CGPoint origin = window->frame().origin;
        const CGRect onScreen = CGRect::make(screen.origin.x - origin.x, screen.origin.y - origin.y,
                                             screen.size.width, screen.size.height);
        const size_t exactBefore = walk.exact.size(), partialBefore = walk.partial.size();
        walk.solid.clear();  // a window's views cover only views of the same window
        queryVisit(window, *window, window->bounds().intersection(onScreen), 1, walk);
        // A window in front that takes a touch at a view's middle covers it (the keyboard).
        auto covered = [&](const Found& found) {
            const CGPoint middle{found.visible.midX(), found.visible.midY()};
            for (size_t front = 0; front < k; ++front) {
                const CGPoint at = windows[front]->frame().origin;
                if (windows[front]->hitTest(CGPoint{middle.x - at.x, middle.y - at.y}, nullptr))
                    return true;
            }
            return false;
        };
        for (auto* list : {&walk.exact, &walk.partial}) {
            const size_t before = list == &walk.exact ? exactBefore : partialBefore;
            list->erase(
                std::remove_if(list->begin() + std::ptrdiff_t(before), list->end(), covered),
                list->end());
        }
    }
    std::vector<Found> all = std::move(walk.exact);
    all.insert(all.end(), walk.partial.begin(), walk.partial.end());
    return all;
}

namespace {

void queryWebViews(const std::shared_ptr<UIView>& view, CGRect clip,
                   std::vector<std::shared_ptr<UIWebView>>& found) {
    if (view->isHidden() || view->alpha() < kFadedAlpha) return;
    const CGRect visible = view->convertRectToView(view->bounds(), nullptr).intersection(clip);
    if (auto web = std::dynamic_pointer_cast<UIWebView>(view)) {
        if (!visible.isEmpty()) found.push_back(std::move(web));
        return;
    }
    if (visible.isEmpty() && (view->clipsToBounds() || clip.isEmpty())) return;
    for (const auto& subview : view->subviews())
        queryWebViews(subview, view->clipsToBounds() ? visible : clip, found);
}

}  // namespace

std::vector<std::shared_ptr<UIWebView>> ScreenQuery::webViewsOnScreen() {
    std::vector<std::shared_ptr<UIWebView>> found;
    const CGRect screen = UIScreen::mainScreen()->bounds();
    for (const auto& window : queryWindowsFrontFirst()) {
        const CGPoint origin = window->frame().origin;
        const CGRect onScreen = CGRect::make(screen.origin.x - origin.x, screen.origin.y - origin.y,
                                             screen.size.width, screen.size.height);
        queryWebViews(window, window->bounds().intersection(onScreen), found);
    }
    return found;
}

std::optional<ScreenQuery::Found> ScreenQuery::viewToTap(const std::string& text) {
    const auto all = viewsShowing(text);
    for (bool exact : {true, false}) {
        for (const auto& found : all)
            if (found.exact == exact && found.reachable) return found;
        for (const auto& found : all)
            if (found.exact == exact) return found;
    }
    return std::nullopt;
}
