#pragma once

#include <cstdint>
#include <memory>

#include "platform/graphics/CGGeometry.h"

class NSLayoutConstraint;
class UILabel;
class UINibBuilder;
class UIView;

namespace detail {

// The small rounded box with a line of text that the toast (QVTextNotificationView) and the
// progress view (QVTextProgressView) show: an outer view centred in a root as large as its
// container, carrying the shadow; the box filling the outer view; the message label inside
// the box, centred, as many lines as the text needs. What tells one kind from the other are
// these figures.
struct TextBoxFigures {
    CGFloat sideMargin;      // the least room between the outer view and each side of the root
    CGFloat labelSideInset;  // between the label and the box's sides
    CGFloat labelEndInset;   // between the label and the box's top and bottom
    CGFloat fontSize;        // of the system font
    CGFloat cornerRadius = 3;
    // The layout's own colours, kept by a theme that is neither of the two below: a box of
    // this white level and alpha, with white text.
    CGFloat layoutBoxWhite = 0.1;
    CGFloat layoutBoxAlpha = 0.85;
    // The two themes: a box of this grey with white text, and a white box with grey text.
    CGFloat themeGrey = 74.0 / 255.0;
    int64_t greyBoxTheme;
    int64_t whiteBoxTheme;
    // withShadow: a black shadow under the outer view, offset 0.
    float shadowOpacity = 0.5f;
    CGFloat shadowRadius = 3;
};

// The views the layout builds, which the message views keep as outlets.
struct TextBoxParts {
    std::shared_ptr<UIView> outer;
    std::shared_ptr<UIView> box;
    std::shared_ptr<UILabel> label;
    // Outer centre Y = root centre Y + constant: a positive constant moves the box down.
    std::shared_ptr<NSLayoutConstraint> centerY;
};

// Builds the outer view, the box and the label into root (a clear view the layout file made)
// with their constraints, at the layout's own colours.
TextBoxParts buildTextBox(UINibBuilder& builder, UIView& root, const TextBoxFigures& figures);

// Rounds the box (clipping), colours box and label by theme (see TextBoxFigures) and, with
// withShadow, gives the outer view its shadow; without it a shadow set before stays. Each
// view may be null.
void styleTextBox(UIView* outer, UIView* box, UILabel* label, const TextBoxFigures& figures,
                  int64_t theme, bool withShadow);

}  // namespace detail
