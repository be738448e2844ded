/*
 * Lays out and runs the screen on which a text card is written or edited, with its picture, title,
 * text, source line, category, two switches and book. The builder makes the view tree once the
 * constructor has registered it, and hands the controller references that must be locked before
 * each use. viewDidLoad adds the category buttons, then fits the heights to the screen;
 * viewWillAppear records those heights, and the keyboard handlers return the panel to them.
 * Category taps write to textCard_ at once, while text, switches and picture stay in their
 * controls until onTapDone copies them over and passes the same card to the book screen. The
 * chosen book travels by an index held in ChooseBooksViewController.
 */
#include "screens/NewTextCardViewController.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "app/AccountManager.h"
#include "app/Book.h"
#include "app/QVStringKit.h"
#include "app/TextCard.h"
#include "app/TextCategoryManager.h"
#include "app/User.h"
#include "app/WebAddress.h"
#include "images/UIImageView+WebCache.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/graphics/NSAttributedString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/uikit/NSValue.h"
#include "platform/uikit/UIBarButtonItem.h"
#include "platform/uikit/UIButton.h"
#include "platform/uikit/UIKeyboard.h"
#include "platform/uikit/UINavigationBar.h"
#include "platform/uikit/UINavigationItem.h"
#include "platform/uikit/UINib.h"
#include "platform/uikit/UIScreen.h"
#include "platform/uikit/UITapGestureRecognizer.h"
#include "platform/uikit/UIWindow.h"
#include "screens/ChooseBooksViewController.h"
#include "ui/KeyBoardArrowView.h"
#include "ui/NSString+SizeWithFont.h"
#include "ui/QVAlphaButton.h"
#include "ui/QVCheckableButton.h"
#include "ui/QVTextNotificationView.h"
#include "ui/UIViewController+RightTextButton.h"

namespace {

// The layout's rows, from the top of the view (under a 64-point bar): the picture, the text
// panel (title, text, source line), the category row, then the original, private and book
// rows, which follow the category row when it doubles.
constexpr double kComposerPictureTop = 64;
constexpr double kComposerPictureHeight = 140;
// 64 + 140 = 204 points down. The category row starts at 204 + 232 = 436 as laid out, and with
// three more rows the last one ends at 436 + 4 * 44 = 612.
constexpr double kComposerPanelTop = kComposerPictureTop + kComposerPictureHeight;
constexpr double kComposerPanelHeight = 232;
constexpr double kComposerRowHeight = 44;
constexpr double kComposerMargin = 15;
// On a screen too short for the laid-out picture and panel, the panel keeps this much (its
// fields and two lines of text) as long as the picture keeps its least height.
constexpr double kComposerPanelLeast = 146;
constexpr double kComposerPictureLeast = 50;
// Must equal the number of composerRow calls in buildComposerLayout; with a lower count
// composerHeights would give out too much height and the last row would run off the screen.
constexpr double kComposerRowsBelowCategories = 3;

// The heights of the picture and the text panel on a screen of screenHeight points with a
// category row categoryHeight high: as laid out while everything fits, else they share the
// height the bar and the rows leave them in the laid-out proportion, so the book row still
// ends on the screen.
struct ComposerHeights {
    double picture, panel;
};
// With a single category row, a 667-point screen leaves 667 - 64 - 44 - 132 = 427 points, more
// than the 372 laid out, so nothing changes. A 568-point screen leaves 328, which are shared as
// 124 for the picture and 204 for the panel.
ComposerHeights composerHeights(double screenHeight, double categoryHeight) {
    const double room = screenHeight - kComposerPictureTop - categoryHeight -
                        kComposerRowsBelowCategories * kComposerRowHeight;
    const double laidOut = kComposerPictureHeight + kComposerPanelHeight;
    if (room >= laidOut) return {kComposerPictureHeight, kComposerPanelHeight};
    // Rounded down to whole points: 328 * 232 / 372 is 204.56, so the panel gets 204. The picture
    // takes the remainder, so the two heights still add up to the room exactly.
    double panel = std::floor(room * kComposerPanelHeight / laidOut);
    // On a 480-point screen with a doubled category row the room is 196 and the plain share would
    // be 122. The smaller of 146 and 196 - 50 is 146, so the panel is raised to 146 and the
    // picture falls to 50. With less room the panel gets what a 50-point picture leaves, or its
    // plain share once that is larger.
    panel = std::max(panel, std::min(kComposerPanelLeast, room - kComposerPictureLeast));
    return {room - panel, panel};
}

// Colour components run from 0 to 1, so the 0 to 255 levels are divided here; the .0 keeps the
// division from being an integer one that would give 0.
std::shared_ptr<UIColor> composerGrey() { return UIColor::colorWithWhite(74 / 255.0, 1); }
std::shared_ptr<UIColor> composerBlueGrey(double alpha = 1) {
    return UIColor::colorWithRed(105 / 255.0, 145 / 255.0, 172 / 255.0, alpha);
}
std::shared_ptr<UIColor> composerLineColour() { return UIColor::colorWithWhite(230 / 255.0, 1); }
std::shared_ptr<UIFont> composerTextFont(double size) {
    return UIFont::fontWithName("FZQKBYSJW--GB1-0", size);
}

// The line comes back without a frame or constraints, so each caller has to place it and make it
// half a point thick.
std::shared_ptr<UIView> composerLine(UINibBuilder& b) {
    auto line = b.make<UIView>();
    line->setBackgroundColor(composerLineColour());
    return line;
}

std::shared_ptr<UITextField> composerField(UINibBuilder& b, const char* placeholder, double size) {
    auto field = b.make<UITextField>();
    field->setFont(composerTextFont(size));
    field->setTextColor(composerGrey());
    field->setPlaceholder(placeholder);
    return field;
}

std::shared_ptr<UILabel> composerLabel(UINibBuilder& b, const CGRect& frame, const char* text) {
    auto label = b.make<UILabel>(frame);
    label->setFont(UIFont::systemFontOfSize(14));
    label->setTextColor(composerGrey());
    label->setText(text);
    return label;
}

// Each name in brackets in the format must be a key of the map, and the views must already be
// subviews of holder, since a constraint can only join views of one tree.
void composerPin(UIView& holder, const char* format, const std::map<std::string, UIView*>& views) {
    holder.addConstraints(NSLayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
}

// A row under the category row: a white strip with a hairline at its top, as wide as the
// view, kComposerRowHeight high, index rows below the category row.
std::shared_ptr<UIView> composerRow(UINibBuilder& b, UIView& root, UIView& categoryView,
                                    int index) {
    // The row gets a real frame although constraints place it later, because composerSwitch reads
    // the row's width before the first layout pass.
    const CGFloat width = root.bounds().size.width;
    auto row = b.make<UIView>(CGRect::make(0, 0, width, kComposerRowHeight));
    row->setBackgroundColor(UIColor::whiteColor());
    row->setTranslatesAutoresizingMaskIntoConstraints(false);
    auto line = composerLine(b);
    line->setFrame(CGRect::make(kComposerMargin, 0, width - kComposerMargin, 0.5));
    line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->addSubview(line);
    root.addSubview(row);
    composerPin(root, "H:|[row]|", {{"row", row.get()}});
    // The top is tied to the category row's bottom edge, not to the root. When viewDidLoad doubles
    // that row from 44 to 88 points, these rows move down by 44 with no change to their own
    // constraints.
    root.addConstraint(NSLayoutConstraint::constraintWithItem(
        row.get(), NSLayoutAttributeTop, NSLayoutRelationEqual, &categoryView,
        NSLayoutAttributeBottom, 1, index * kComposerRowHeight));
    root.addConstraint(NSLayoutConstraint::constraintWithItem(
        row.get(), NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr,
        NSLayoutAttributeNotAnAttribute, 1, kComposerRowHeight));
    return row;
}

std::shared_ptr<UISwitch> composerSwitch(UINibBuilder& b, UIView& row) {
    auto toggle = b.make<UISwitch>();
    // The switch's own size is used, so only its position is worked out: its right edge lies 15
    // points from the row's, and a switch 31 points high would start at (44 - 31) / 2 = 6.5. The
    // flexible left margin keeps it at the right edge if the row's width changes.
    const CGSize size = toggle->intrinsicContentSize();
    toggle->setFrame(CGRect::make(row.bounds().size.width - kComposerMargin - size.width,
                                  (kComposerRowHeight - size.height) / 2, size.width, size.height));
    toggle->setOnTintColor(composerBlueGrey());
    toggle->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    row.addSubview(toggle);
    return toggle;
}

// The layout file "NewTextCardViewController".
std::vector<std::shared_ptr<UIView>> buildComposerLayout(UINibBuilder& b, UIResponder* owner) {
    const CGRect whole = UIScreen::mainScreen()->bounds();
    const CGFloat width = whole.size.width;
    auto root = b.make<UIView>(whole);
    root->setBackgroundColor(UIColor::whiteColor());

    // The picture, with its prompt over it while it is empty.
    auto picture =
        b.make<UIImageView>(CGRect::make(0, kComposerPictureTop, width, kComposerPictureHeight));
    picture->setBackgroundColor(UIColor::colorWithWhite(246 / 255.0, 1));
    picture->setContentMode(UIViewContentModeScaleAspectFill);
    // Aspect fill lets a picture of another shape spill over the frame, so without clipping it
    // would cover the panel or the bar.
    picture->setClipsToBounds(true);
    picture->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    root->addSubview(picture);
    auto addPicture =
        composerLabel(b, CGRect::make(0, kComposerPictureTop + 48, width, 24), "+ 添加图片");
    addPicture->setFont(composerTextFont(17));
    auto canBeNull =
        composerLabel(b, CGRect::make(0, kComposerPictureTop + 74, width, 18), "（可以不添加）");
    canBeNull->setFont(UIFont::systemFontOfSize(12));
    canBeNull->setTextColor(UIColor::colorWithWhite(150 / 255.0, 1));
    for (const auto& label : {addPicture, canBeNull}) {
        label->setTextAlignment(NSTextAlignment::Center);
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        root->addSubview(label);
    }

    // The text panel: title, the text with its placeholder, the source line.
    auto panel = b.make<UIView>(CGRect::make(0, kComposerPanelTop, width, kComposerPanelHeight));
    panel->setBackgroundColor(UIColor::whiteColor());
    panel->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(panel);
    composerPin(*root, "H:|[panel]|", {{"panel", panel.get()}});
    // This constraint and the height below are kept by the controller, because fitToScreenHeight
    // and movePanel shift and resize the panel by changing their constants.
    auto panelTop = NSLayoutConstraint::constraintWithItem(
        panel.get(), NSLayoutAttributeTop, NSLayoutRelationEqual, root.get(), NSLayoutAttributeTop,
        1, kComposerPanelTop);
    auto panelHeight = NSLayoutConstraint::constraintWithItem(
        panel.get(), NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr,
        NSLayoutAttributeNotAnAttribute, 1, kComposerPanelHeight);
    root->addConstraints({panelTop, panelHeight});

    auto title = composerField(b, "标题（可不填）", 17);
    auto content = b.make<UITextView>();
    content->setFont(composerTextFont(16));
    content->setTextColor(composerGrey());
    content->setTextContainerInset(UIEdgeInsets::make(10, 0, 10, 0));
    auto placeholder = composerField(b, "写下字句……", 16);
    // A text view has no placeholder of its own, so a field that shows only its placeholder stands
    // in for one. It is disabled and takes no touches, so a tap on it reaches the text view
    // beneath and starts editing there.
    placeholder->setEnabled(false);
    placeholder->setUserInteractionEnabled(false);
    auto source = composerField(b, "出处（可不填）", 15);
    auto topLine = composerLine(b);
    auto middleLine = composerLine(b);
    auto bottomLine = composerLine(b);
    const std::map<std::string, UIView*> panelViews{
        {"title", title.get()},      {"content", content.get()}, {"hint", placeholder.get()},
        {"source", source.get()},    {"top", topLine.get()},     {"middle", middleLine.get()},
        {"bottom", bottomLine.get()}};
    // The map is walked in key order, so "content" is added before "hint" and the hint is drawn
    // over the text view. Renaming these keys can change which view lies on top.
    for (const auto& [name, v] : panelViews) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        panel->addSubview(v->sharedFromThis<UIView>());
    }
    composerPin(*panel, "H:|-15-[title]-15-|", panelViews);
    composerPin(*panel, "H:|-15-[content]-15-|", panelViews);
    // The hint starts at 20 points, not 15, because a text view by default pads its lines by 5
    // points; hint and typed text then begin at the same place.
    composerPin(*panel, "H:|-20-[hint]-15-|", panelViews);
    composerPin(*panel, "H:|-15-[source]-15-|", panelViews);
    composerPin(*panel, "H:|-15-[top]|", panelViews);
    composerPin(*panel, "H:|-15-[middle]|", panelViews);
    composerPin(*panel, "H:|[bottom]|", panelViews);
    // The text view is the one item without a fixed height, so it absorbs each change of the
    // panel's height. The rest takes 44 + 44 + 3 * 0.5 = 89.5 points, which leaves it 142.5 in a
    // 232-point panel and 56.5 in a 146-point one.
    composerPin(*panel, "V:|[top(0.5)][title(44)][middle(0.5)][content][source(44)][bottom(0.5)]|",
                panelViews);
    composerPin(*panel, "V:[middle]-2-[hint(36)]", panelViews);
    // The line over the source line sits on the text's lower edge.
    auto sourceLine = composerLine(b);
    sourceLine->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Added after the loop, so it lies above the text view, whose lower edge it covers by half a
    // point without taking part in the vertical chain.
    panel->addSubview(sourceLine);
    const std::map<std::string, UIView*> sourceViews{{"line", sourceLine.get()},
                                                     {"source", source.get()}};
    composerPin(*panel, "H:|-15-[line]|", sourceViews);
    composerPin(*panel, "V:[line(0.5)][source]", sourceViews);

    // The category row; the screen adds its buttons and doubles it for a commercial tag.
    auto categories = b.make<UIView>(CGRect::make(0, 0, width, kComposerRowHeight));
    categories->setBackgroundColor(UIColor::whiteColor());
    categories->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(categories);
    composerPin(*root, "H:|[categories]|", {{"categories", categories.get()}});
    // Measured from the root and not from the panel, so the category row and the rows below it
    // stay where they are while the keyboard handlers move the panel. In return fitToScreenHeight
    // has to set this constant itself whenever it changes the heights above.
    auto categoryTop = NSLayoutConstraint::constraintWithItem(
        categories.get(), NSLayoutAttributeTop, NSLayoutRelationEqual, root.get(),
        NSLayoutAttributeTop, 1, kComposerPanelTop + kComposerPanelHeight);
    root->addConstraint(categoryTop);
    auto categoryHeight = NSLayoutConstraint::constraintWithItem(
        categories.get(), NSLayoutAttributeHeight, NSLayoutRelationEqual, nullptr,
        NSLayoutAttributeNotAnAttribute, 1, kComposerRowHeight);
    root->addConstraint(categoryHeight);
    categories->addSubview(composerLabel(b, CGRect::make(kComposerMargin, 10, 60, 24), "分类"));

    auto originalRow = composerRow(b, *root, *categories, 0);
    originalRow->addSubview(composerLabel(b, CGRect::make(kComposerMargin, 10, 120, 24), "原创"));
    auto original = composerSwitch(b, *originalRow);

    auto privateRow = composerRow(b, *root, *categories, 1);
    // The label starts with the public text because a new switch is off; from then on
    // onPrivateSwitchValueChanged keeps the two in step.
    auto privacy = composerLabel(b, CGRect::make(kComposerMargin, 10, 160, 24),
                                 NewTextCardViewController::kPublicText);
    privateRow->addSubview(privacy);
    auto privateToggle = composerSwitch(b, *privateRow);

    auto bookRow = composerRow(b, *root, *categories, 2);
    bookRow->addSubview(composerLabel(b, CGRect::make(kComposerMargin, 10, 60, 24), "存入文集"));
    auto books = composerLabel(b, CGRect::make(width / 2, 10, width / 2 - kComposerMargin, 24), "");
    books->setTextAlignment(NSTextAlignment::Right);
    books->setTextColor(composerBlueGrey());
    books->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    bookRow->addSubview(books);
    auto pickBook = b.make<QVAlphaButton>(CGRect::make(0, 0, width, kComposerRowHeight));
    pickBook->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    // Added last and as large as the row, so it lies over both labels and the whole row opens the
    // book list.
    bookRow->addSubview(pickBook);

    // Any other owner still gets the views, only without outlets or the switch action. The
    // controller holds these references weakly, so the views live as long as the tree under the
    // returned root does, and the constraints as long as the views that carry them.
    if (auto* screen = dynamic_cast<NewTextCardViewController*>(owner)) {
        screen->topImageView = picture;
        screen->label_addPic = addPicture;
        screen->label_canbenull = canBeNull;
        screen->tfield_title = title;
        screen->tfield_from = source;
        screen->tv_content = content;
        screen->tv_placeholder = placeholder;
        screen->textPanel = panel;
        screen->categoryView = categories;
        screen->btn_pickBook = pickBook;
        screen->originalSwitch = original;
        screen->privateSwitch = privateToggle;
        screen->booksLabel = books;
        screen->privateLabel = privacy;
        screen->categoryViewHeightCons = categoryHeight;
        screen->categoryViewVerticalSpace = categoryTop;
        screen->textPanelVerticalSpace = panelTop;
        screen->textPanelHeight = panelHeight;
        // Connected in the layout file, as the switch's value-changed action.
        privateToggle->addTarget(screen, &NewTextCardViewController::onPrivateSwitchValueChanged,
                                 UIControlEventValueChanged);
    }
    return {root};
}

}  // namespace

// The builder is registered under the layout's name by the first instance; later instances find it
// there and skip the step.
NewTextCardViewController::NewTextCardViewController() : UIViewController() {
    if (!UINib::hasLayout(kLayoutFileName)) {
        UINib::registerLayout(kLayoutFileName, buildComposerLayout);
    }
}

NewTextCardViewController::~NewTextCardViewController() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void NewTextCardViewController::viewDidLoad() {
    UIViewController::viewDidLoad();
    setAutomaticallyAdjustsScrollViewInsets(false);
    // A card handed over before the view loads is kept, which is how edit mode brings its own.
    // Otherwise a new one is made here, so the handlers below can use textCard_ without a null
    // check.
    if (!textCard_) {
        textCard_ = std::make_shared<TextCard>();
        textCard_->category = 0;
        textCard_->original = 0;
    }
    // Negative means not yet recorded. viewWillAppear replaces both values after fitToScreenHeight
    // has settled the real ones.
    defaultTextPanelVerticalSpace_ = -1.0;
    defaultTextPanelHeight_ = -1.0;

    auto navigation = navigationController();
    if (navigation) {
        navigation->setNavigationBarHidden(false);
        // On the bar itself, so the book and template steps pushed later look the same.
        navigation->navigationBar()->setTitleTextAttributes(
            {{NSForegroundColorAttributeName, composerGrey()},
             {NSFontAttributeName, UIFont::fontWithName("FZQKBYSJW--GB1-0", 17)}});
    }
    setTitle("『记录字句』");

    auto close = UIButton::buttonWithType(UIButtonTypeCustom);
    close->setFrame(CGRect::make(0, 0, 17, 17));
    close->setImage(UIImage::imageNamed("cross-60-gray"), UIControlStateNormal);
    close->addTarget(this, &NewTextCardViewController::onTapClose, UIControlEventTouchUpInside);
    auto closeItem = std::make_shared<UIBarButtonItem>(close);
    closeItem->setTintColor(composerGrey());
    navigationItem()->setLeftBarButtonItem(closeItem);

    addRightTextButton(*this, "完成", UIFont::fontWithName("HelveticaNeue", 15),
                       composerBlueGrey());
    // Kept in a member because didBeginEditingText takes the item off the bar, and
    // didEndEditingText needs the same item to put it back.
    rightBarButtonItem_ = navigationItem()->rightBarButtonItem();
    if (rightBarButtonItem_) {
        rightBarButtonItem_->setTarget(this, &NewTextCardViewController::onTapDone);
    }

    const CGFloat screenWidth = UIScreen::mainScreen()->bounds().size.width;
    auto categories = categoryView.lock();
    auto categoryManager = TextCategoryManager::sharedTextCategoryManager();
    categoryManager->categories();  // an empty list is built first
    const std::vector<VeskTag> publicTags = categoryManager->publicCategories();
    // Right-aligned, 50 points a button, made from the last tag to the first.
    for (size_t k = 0; k < publicTags.size(); ++k) {
        // k counts from the right while the index counts from the end of the list. On a 320-point
        // screen the last tag sits at x = 320 - 54 = 266, the one before it at 216 and the next at
        // 166, so the list reads in order from left to right.
        const VeskTag& tag = publicTags[publicTags.size() - 1 - k];
        auto button = std::make_shared<QVCheckableButton>(
            CGRect::make(screenWidth - (static_cast<double>(k) * 50 + 54), 10, 40, 24));
        button->setCheckOnTouchUp(true);
        button->setTitle(tag.tagName, UIControlStateNormal);
        button->titleLabel()->setFont(UIFont::systemFontOfSize(13));
        button->setTitleColor(composerGrey(), UIControlStateNormal);
        // The same base is added in every viewWithTag lookup and taken off again in
        // onTapCategoryButton, so the three places have to agree.
        button->setTag(static_cast<int64_t>(tag.tagId) + kCategoryTagBase);
        button->addTarget(this, &NewTextCardViewController::onTapCategoryButton,
                          UIControlEventTouchUpInside);
        // The last pass of the loop makes the first tag's button, the leftmost one, and checks it
        // as the starting choice. Edit mode may move the check afterwards through
        // setCategoryButtonCheck.
        if (k == publicTags.size() - 1) button->setIsChecked(true);
        if (categories) categories->addSubview(button);
    }

    const std::vector<VeskTag> commercialTags = categoryManager->myCommercialCategories();
    if (!commercialTags.empty()) {
        // Doubles the row from 44 to 88 points for a second line of buttons. This must come before
        // fitToScreenHeight, which reads this constant to find the room left for the picture and
        // panel.
        if (auto height = categoryViewHeightCons.lock())
            height->setConstant(height->constant() * 2);
        const VeskTag& tag = commercialTags.front();
        auto font = UIFont::systemFontOfSize(13);
        // The width follows the text with 10 points to spare, and the right edge stays 14 points
        // from the screen's. A text 52 points wide gives a 62-point button at x = 320 - 76 = 244
        // on a 320-point screen. Its y of 54 is 10 points into the second line.
        const CGFloat buttonWidth = qvSizeWithFont(tag.tagName, font).width + 10;
        auto button = std::make_shared<QVCheckableButton>(
            CGRect::make(screenWidth - (buttonWidth + 14), 54, buttonWidth, 24));
        button->setTitle(tag.tagName, UIControlStateNormal);
        button->titleLabel()->setFont(font);
        button->setTitleColor(composerGrey(), UIControlStateNormal);
        // The tag's id is kept as a floating-point value here, so setCommercialTagButtonCheck
        // compares it within a tolerance instead of with ==.
        button->setFloatTag(tag.tagId);
        button->addTarget(this, &NewTextCardViewController::onTapCommercialButton,
                          UIControlEventTouchUpInside);
        commercialTagButtons_.push_back(button);
        if (categories) categories->addSubview(button);
    }

    fitToScreenHeight();

    if (auto picture = topImageView.lock()) {
        picture->setUserInteractionEnabled(true);
        auto tap = std::make_shared<UITapGestureRecognizer>();
        tap->addTarget(this, &NewTextCardViewController::onTapTopImage);
        picture->addGestureRecognizer(tap);
    }

    auto arrow = KeyBoardArrowView::keyboardArrowViewWithColor(
        false, [self = ResponderRef<NewTextCardViewController>(this)](UIControl&, const UIEvent*) {
            if (auto* screen = self.get()) screen->hideKeyBoard();
        });
    if (auto field = tfield_title.lock()) field->setInputAccessoryView(arrow);
    if (auto text = tv_content.lock()) text->setInputAccessoryView(arrow);
    if (auto field = tfield_from.lock()) field->setInputAccessoryView(arrow);

    auto center = NSNotificationCenter::defaultCenter();
    // Registering takes a shared pointer to the screen, so the screen must already be owned by one
    // when its view loads.
    auto self = sharedFromThis<NewTextCardViewController>();
    center->addObserver(self, &NewTextCardViewController::didBeginEditingText,
                        UIKeyboardWillShowNotification);
    center->addObserver(self, &NewTextCardViewController::didEndEditingText,
                        UIKeyboardWillHideNotification);
    center->addObserver(self, &NewTextCardViewController::textViewTextDidChanged,
                        UITextViewTextDidChangeNotification);
    if (auto button = btn_pickBook.lock()) {
        button->addTarget(this, &NewTextCardViewController::onTapChooseBooks,
                          UIControlEventTouchUpInside);
    }
    if (auto label = privateLabel.lock()) label->setTextColor(composerBlueGrey(0.7));

    // Has to follow the creation of the buttons, because the card's category and commercial tag
    // are shown by checking buttons that must exist by then.
    if (isEditMode_ && textCard_) initWithTextCard(textCard_);
}

void NewTextCardViewController::fitToScreenHeight() {
    auto categoryHeight = categoryViewHeightCons.lock();
    auto picture = topImageView.lock();
    if (!categoryHeight || !picture) return;
    const ComposerHeights heights =
        composerHeights(UIScreen::mainScreen()->bounds().size.height, categoryHeight->constant());
    // The picture is placed by its frame and not by constraints, so it is resized directly; the
    // panel and the category row below are moved through their constants.
    CGRect frame = picture->frame();
    frame.size.height = heights.picture;
    picture->setFrame(frame);
    // The prompt stays in the middle of the picture: 48 and 74 points down a 140-point one.
    const double middle = kComposerPictureTop + heights.picture / 2;
    for (const auto& [label, offset] :
         {std::pair{label_addPic.lock(), -22.0}, std::pair{label_canbenull.lock(), 4.0}}) {
        if (!label) continue;
        CGRect box = label->frame();
        box.origin.y = std::round(middle + offset);
        label->setFrame(box);
    }
    if (auto space = textPanelVerticalSpace.lock())
        space->setConstant(kComposerPictureTop + heights.picture);
    if (auto height = textPanelHeight.lock()) height->setConstant(heights.panel);
    if (auto space = categoryViewVerticalSpace.lock())
        space->setConstant(kComposerPictureTop + heights.picture + heights.panel);
}

void NewTextCardViewController::viewDidLayoutSubviews() {
    UIViewController::viewDidLayoutSubviews();
    if (auto button = btn_pickBook.lock()) button->setMinAlpha(0.8);
}

void NewTextCardViewController::viewDidAppear(bool animated) {
    UIViewController::viewDidAppear(animated);
    UIImagePickerController::prepareFirstScreenAhead();
}

// Runs again each time the book screen is popped, which is how a newly chosen book reaches the
// label.
void NewTextCardViewController::viewWillAppear(bool animated) {
    UIViewController::viewWillAppear(animated);
    // Records the panel's resting place on the first appearance only, before the keyboard has
    // moved it. Reading it again on a later appearance could store the raised position as the
    // resting one.
    if (defaultTextPanelVerticalSpace_ < 0 || defaultTextPanelHeight_ < 0) {
        if (auto space = textPanelVerticalSpace.lock()) {
            defaultTextPanelVerticalSpace_ = space->constant();
        }
        if (auto height = textPanelHeight.lock()) defaultTextPanelHeight_ = height->constant();
    }
    const auto& books = AccountManager::sharedAccountManager()->myBooks();
    const int count = static_cast<int>(books.size());
    int index = ChooseBooksViewController::selectedBookIndex();
    // An index outside the list falls back to the first book, or to -1 when there are none: 3 with
    // two books becomes 0. The corrected index is written back so that the book screen starts from
    // the same choice, and the lookup below is then within bounds.
    if (index < 0 || index >= count) {
        index = count > 0 ? 0 : -1;
        ChooseBooksViewController::setSelectedBookIndex(index);
    }
    if (auto label = booksLabel.lock()) {
        label->setText(index == -1 ? std::string(kNoBookName)
                                   : books[static_cast<size_t>(index)]->bookName);
    }
}

void NewTextCardViewController::didReceiveMemoryWarning() {
    UIViewController::didReceiveMemoryWarning();
}

// Fills the controls from the card, so the view and its buttons have to be loaded first. A null
// card changes nothing, and a card without a picture path leaves the picture and its prompt as
// they are.
void NewTextCardViewController::initWithTextCard(const std::shared_ptr<TextCard>& card) {
    if (!card) return;
    if (!card->picPath.empty()) {
        if (auto picture = topImageView.lock()) {
            wi_setImageWithURL(picture, webAddressFromText(card->picPath));
        }
        setPictureLabelsHidden(true);
    }
    if (auto field = tfield_title.lock()) field->setText(card->title);
    if (auto text = tv_content.lock()) text->setText(card->content);
    // Setting the text from code posts no change notification, so the handler is called by hand;
    // otherwise the hint would stay visible over the loaded text.
    textViewTextDidChanged(NSNotification{});
    if (auto field = tfield_from.lock()) field->setText(card->fromString);
    setCategoryButtonCheck(card->category);
    setCommercialTagButtonCheck(card->commercialTag);
    if (auto toggle = originalSwitch.lock()) toggle->setOn(card->original != 0);
    if (auto toggle = privateSwitch.lock()) {
        // A priv of 2 shows as an off switch. onTapDone leaves that value alone, so a card
        // carrying it does not turn into 0 by being edited.
        toggle->setOn(card->priv == 1);
        // The label says what the switch now shows.
        onPrivateSwitchValueChanged(*toggle);
    }
}

// Copies the controls into the card and moves on to the choice of book. The text is the one
// required field: if nothing is left after trimming, a message is shown and the method returns
// before the card is touched.
void NewTextCardViewController::onTapDone() {
    auto text = tv_content.lock();
    const std::string content = QVStringKit::stringByTrimString(text ? text->text() : "");
    if (content.empty()) {
        QVTextNotificationView::initWithMessage(kBlankTextMessage, 0, 1, true)
            ->showInWindow(view()->window(), kMessageDuration);
        return;
    }
    TextCard& card = *textCard_;
    auto picture = topImageView.lock();
    card.tmpImage = picture ? picture->image() : nullptr;
    auto title = tfield_title.lock();
    card.title = QVStringKit::stringByTrimString(title ? title->text() : "");
    card.content = content;
    auto source = tfield_from.lock();
    card.fromString = QVStringKit::stringByTrimString(source ? source->text() : "");
    auto original = originalSwitch.lock();
    card.original = original && original->isOn() ? 1 : 0;
    auto account = AccountManager::sharedAccountManager();
    card.creator = account->mySelf();
    // The switch knows only 0 and 1, so a card marked 2 keeps its mark whatever the switch shows.
    if (card.priv != 2) {
        auto privacy = privateSwitch.lock();
        card.priv = privacy && privacy->isOn() ? 1 : 0;
    }
    // The flag is only set here and not cleared, so a card that already carries it keeps it
    // whoever the user is.
    if (account->mySelf()->isBlackUser) card.isBlack = true;

    auto books = std::make_shared<ChooseBooksViewController>();
    // The book screen gets the same card object, not a copy. If the user comes back, changes
    // something and taps done again, this method writes the new values into that card and pushes a
    // new book screen.
    books->setTextCard(textCard_);
    books->setIsEditMode(isEditMode_);
    books->addRightDoneButtonWithFunction(ChooseBooksViewController::kDoneGoesToTemplates);
    books->setTitle("『选择存入文集』");
    if (auto navigation = navigationController()) navigation->pushViewController(books, true);
}

void NewTextCardViewController::onTapClose() {
    if (auto navigation = navigationController()) {
        navigation->dismissViewControllerAnimated(true);
    } else {
        dismissViewControllerAnimated(true);
    }
}

// Opens the book list just to pick a book, without the card, edit mode or done button that
// onTapDone gives it. The choice comes back through selectedBookIndex, which viewWillAppear reads.
void NewTextCardViewController::onTapChooseBooks() {
    if (auto navigation = navigationController()) {
        navigation->pushViewController(std::make_shared<ChooseBooksViewController>(), false);
    }
}

void NewTextCardViewController::onTapTopImage(UIGestureRecognizer&) {
    auto picker = std::make_shared<UIImagePickerController>();
    picker->setDelegate(this);
    // Editing must stay allowed, because the finish handler reads the edited image from the result
    // and not the original one.
    picker->setAllowsEditing(true);
    picker->setSourceType(UIImagePickerControllerSourceTypePhotoLibrary);
    presentViewController(picker, true);
}

void NewTextCardViewController::imagePickerControllerDidFinishPickingMediaWithInfo(
    UIImagePickerController& picker, const UIImagePickerMediaInfo& info) {
    if (auto picture = topImageView.lock()) {
        picture->setImage(info.image(UIImagePickerControllerEditedImage));
    }
    setPictureLabelsHidden(true);
    picker.dismissViewControllerAnimated(true);
    // The picture has been replaced, so an edited card drops the path of the one it came with. The
    // new image reaches the card later, when onTapDone reads it from the view.
    if (isEditMode_) textCard_->setPicPath(std::nullopt);
}

// Cancelling does more than close the picker: it empties the picture, brings the prompt back and,
// in edit mode, drops the card's path. This is the way back to a card without a picture.
void NewTextCardViewController::imagePickerControllerDidCancel(UIImagePickerController& picker) {
    picker.dismissViewControllerAnimated(true);
    setPictureLabelsHidden(false);
    if (auto picture = topImageView.lock()) {
        // Stops a download that may still be running for this view; if it finished later, it would
        // put the old picture back after the view was emptied.
        wi_cancelCurrentImageLoad(*picture);
        picture->setImage(nullptr);
    }
    if (isEditMode_) textCard_->setPicPath(std::nullopt);
}

void NewTextCardViewController::onTapCategoryButton(QVCheckableButton& button) {
    const int64_t tag = button.tag();
    if (tag == textCard_->category + kCategoryTagBase) return;
    // The old category is read before it is overwritten, since it is needed to find the button to
    // uncheck. Going from 0 to 3 stores 3 and unchecks the button tagged kCategoryTagBase + 0.
    // Tapping the current category returns early, so its button is not unchecked here.
    const int old = textCard_->category;
    textCard_->category = static_cast<int32_t>(tag - kCategoryTagBase);
    auto categories = categoryView.lock();
    if (!categories) return;
    if (auto previous = std::dynamic_pointer_cast<QVCheckableButton>(
            categories->viewWithTag(old + kCategoryTagBase))) {
        previous->setIsChecked(false);
    }
}

void NewTextCardViewController::onTapCommercialButton(QVCheckableButton& button) {
    // These buttons are not set to check themselves on touch, unlike the category ones, so the
    // handler flips the state and then reads the new one.
    button.setIsChecked(!button.isChecked());
    // An unchecked tag leaves the card: the server is sent no tag the screen shows off.
    textCard_->commercialTag = button.isChecked() ? button.floatTag() : 0;
}

void NewTextCardViewController::setCategoryButtonCheck(int category) {
    auto categories = categoryView.lock();
    if (!categories) return;
    // Unchecks the button of category 0 before checking the chosen one, so a card with category 0
    // ends up checked again. No other button is cleared, so the method counts on being called
    // before the user has picked another. A category without a button leaves none checked here.
    if (auto first = std::dynamic_pointer_cast<QVCheckableButton>(
            categories->viewWithTag(kCategoryTagBase))) {
        first->setIsChecked(false);
    }
    if (auto chosen = std::dynamic_pointer_cast<QVCheckableButton>(
            categories->viewWithTag(category + kCategoryTagBase))) {
        chosen->setIsChecked(true);
    }
}

void NewTextCardViewController::setCommercialTagButtonCheck(double tag) {
    // Only ever checks a button and does not uncheck one; a card whose tag matches no button
    // leaves them all as they were.
    for (const auto& button : commercialTagButtons_) {
        if (std::fabs(button->floatTag() - tag) < TextCategoryManager::kIdTolerance) {
            button->setIsChecked(true);
        }
    }
}

void NewTextCardViewController::onPrivateSwitchValueChanged(UISwitch& sender) {
    if (auto label = privateLabel.lock())
        label->setText(sender.isOn() ? kPrivateText : kPublicText);
}

// All three are asked to resign, so there is no need to know which has the focus. The keyboard
// then hides, and its notification brings the panel back through didEndEditingText.
void NewTextCardViewController::hideKeyBoard() {
    if (auto field = tfield_title.lock()) field->resignFirstResponder();
    if (auto text = tv_content.lock()) text->resignFirstResponder();
    if (auto field = tfield_from.lock()) field->resignFirstResponder();
}

void NewTextCardViewController::movePanel(double verticalSpace, double height) {
    auto panel = textPanel.lock();
    auto space = textPanelVerticalSpace.lock();
    auto panelHeight = textPanelHeight.lock();
    if (!panel || !space || !panelHeight) return;
    // The animation block holds the two constraints strongly but the root view weakly, so it does
    // not keep the screen's view alive.
    std::weak_ptr<UIView> root = view();
    UIView::animateWithDuration(0.25, 0, UIViewAnimationOptionCurveEaseOut,
                                [root, space, panelHeight, verticalSpace, height] {
                                    // New constants take effect only at the next layout pass.
                                    // Calling layoutIfNeeded inside the block makes that pass
                                    // happen within the animation; without it the panel would jump
                                    // instead of slide.
                                    space->setConstant(verticalSpace);
                                    panelHeight->setConstant(height);
                                    if (auto v = root.lock()) v->layoutIfNeeded();
                                },
                                {});
}

void NewTextCardViewController::didBeginEditingText(const NSNotification& notification) {
    const NSValue* end = notification.userInfoObject<NSValue>(UIKeyboardFrameEndUserInfoKey);
    const CGFloat keyboardHeight = end ? end->CGRectValue().size.height : UIKeyboard::kHeight;
    auto navigation = navigationController();
    const CGFloat barHeight =
        navigation ? navigation->navigationBar()->frame().size.height : UINavigationBar::kHeight;
    // The 20 points stand for the status bar: a 44-point bar gives 64, the picture's top, so the
    // panel slides up over the picture.
    const CGFloat top = barHeight + 20;
    // The panel may grow over the rows beneath, which do not move with it, so it has to lie in
    // front of them.
    if (auto panel = textPanel.lock()) view()->bringSubviewToFront(panel.get());
    // Fills the space between the bar and the keyboard: 568 - 260 - 64 = 244 points for a
    // 260-point keyboard on a 568-point screen. The values do not depend on where the panel is
    // now, so a repeated notification, such as for a change of keyboard height, lands it
    // correctly.
    movePanel(top, UIScreen::mainScreen()->bounds().size.height - keyboardHeight - top);
    if (auto left = navigationItem()->leftBarButtonItem()) {
        if (const auto& close = left->customView()) close->setHidden(true);
    }
    navigationItem()->setRightBarButtonItem(nullptr);
}

void NewTextCardViewController::didEndEditingText(const NSNotification&) {
    // Goes back to the place and height viewWillAppear recorded, so that must have run before the
    // first keyboard notification arrives.
    movePanel(defaultTextPanelVerticalSpace_, defaultTextPanelHeight_);
    if (auto left = navigationItem()->leftBarButtonItem()) {
        if (const auto& close = left->customView()) close->setHidden(false);
    }
    navigationItem()->setRightBarButtonItem(rightBarButtonItem_);
}

// Reads the screen's own text view and ignores the notification, so a change in some other text
// view has no effect, and initWithTextCard can call it with an empty one.
void NewTextCardViewController::textViewTextDidChanged(const NSNotification&) {
    auto text = tv_content.lock();
    if (auto placeholder = tv_placeholder.lock()) {
        placeholder->setHidden(text && !text->text().empty());
    }
}

void NewTextCardViewController::setPictureLabelsHidden(bool hidden) {
    if (auto label = label_addPic.lock()) label->setHidden(hidden);
    if (auto label = label_canbenull.lock()) label->setHidden(hidden);
}
