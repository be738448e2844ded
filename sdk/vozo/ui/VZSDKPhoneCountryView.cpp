/*
 * Builds the country button and the sectioned list behind it. Construction creates the subviews,
 * sets a default country, reads the SIM's country code and then loads the bundled list, each step
 * relying on the ones before. Loading first lets the SIM pick the current record, then sorts,
 * groups and prepends the fixed group. The labels change through setCurrentCoutryCode, which keeps
 * them in step with current_.
 */
#include "sdk/vozo/ui/VZSDKPhoneCountryView.h"

#include <algorithm>

#include "platform/device/CTTelephonyNetworkInfo.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/NSBundle.h"
#include "platform/foundation/NSFileContents.h"
#include "platform/foundation/NSString.h"
#include "platform/graphics/UIColor.h"
#include "platform/graphics/UIFont.h"
#include "platform/graphics/UIImage.h"
#include "platform/uikit/UIImageView.h"
#include "platform/uikit/UILabel.h"
#include "sdk/vozo/json/VZSDKJSONDecoder.h"

namespace {

constexpr CGFloat kCountryArrowSide = 12;
constexpr CGFloat kCountryArrowRightInset = 22;

std::shared_ptr<UIImage> countryBackground(const char* name) {
    auto image = UIImage::imageNamed(name);
    // The left 100 and top 20 points keep their size when the background stretches; a missing
    // image gives null.
    return image ? image->stretchableImageWithLeftCapWidth(100, 20) : nullptr;
}

std::shared_ptr<UILabel> countryButtonLabel() {
    auto label = std::make_shared<UILabel>();
    label->setFont(UIFont::systemFontOfSize(16));
    label->setTextAlignment(NSTextAlignment::Center);
    label->setBackgroundColor(UIColor::clearColor());
    return label;
}

// The SIM's MCC as text, or "460" when there is no usable one.
std::string countrySimMCC() {
    auto carrier = CTTelephonyNetworkInfo().subscriberCellularProvider();
    const std::string mcc = carrier ? carrier->mobileCountryCode() : std::string();
    if (mcc.empty() || mcc == "(null)" || mcc == "65535") return "460";
    return mcc;
}

}  // namespace

VZSDKPhoneCountryView::VZSDKPhoneCountryView(const CGRect& frame) : UIButton(frame) {
    setBackgroundImage(countryBackground("VozovAVA.bundle/images/login_country_background.png"),
                       UIControlStateNormal);
    setBackgroundImage(
        countryBackground("VozovAVA.bundle/images/login_country_background_highlighted.png"),
        UIControlStateHighlighted);
    arrow_ = std::make_shared<UIImageView>(
        UIImage::imageNamed("VozovAVA.bundle/images/common_icon_arrow.png"));
    addSubview(arrow_);
    codeLabel_ = countryButtonLabel();
    addSubview(codeLabel_);
    countryLabel_ = countryButtonLabel();
    addSubview(countryLabel_);
    // Called directly once the arrow and both labels exist, since layout dereferences them.
    layoutSubviews();

    // Set before the list is read, so current_ is valid even when nothing matches;
    // isPhoneMacthCountry dereferences it unchecked.
    setCurrentCoutryCode(VZSDKCountryCode::make("中国", "0086", {460}));
    // Must come before getCountryList, whose matching compares against this number.
    countryCodeStr_ = NSString::longLongValue(countrySimMCC());
    getCountryList();
}

std::vector<std::shared_ptr<VZSDKCountryCode>> VZSDKPhoneCountryView::commonUseData() {
    return {VZSDKCountryCode::make("中国", "0086", {460}),
            VZSDKCountryCode::make("香港地区", "00852", {454}),
            VZSDKCountryCode::make("澳门地区", "00853", {455}),
            VZSDKCountryCode::make("台湾地区", "00886", {466})};
}

void VZSDKPhoneCountryView::setCurrentCoutryCode(std::shared_ptr<VZSDKCountryCode> code) {
    // Ignoring null keeps current_ valid. Records compare by pointer, so the list's own 中国 record
    // can still replace the built-in one with the same text.
    if (!code || code == current_) return;
    current_ = std::move(code);
    codeLabel_->setText(current_->code);
    countryLabel_->setText(current_->country);
}

bool VZSDKPhoneCountryView::isPhoneMacthCountry() const {
    // With a SIM code of 454 and the built-in 中国 record {460} current, this is false.
    return std::find(current_->mcc.begin(), current_->mcc.end(), countryCodeStr_) !=
           current_->mcc.end();
}

void VZSDKPhoneCountryView::getCountryList() {
    std::vector<std::shared_ptr<VZSDKCountryCode>> records;
    const std::string path = NSBundle::mainBundle()->resourcePath() + "/" + kCountryListPath;
    if (auto data = dataWithContentsOfFile(path))
        records = VZSDKCountryCode::objectsWithJSONCountryCodeDictionary(
            VZSDKJSONDecoder::decoder()->objectWithData(*data));
    if (!records.empty()) {
        // Matching runs before the sort, so when records share an MCC the list's order decides and
        // not the pinyin order.
        matchingMCC(records);
        std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
            return NSString::compare(a->sortName.value_or(""), b->sortName.value_or("")) < 0;
        });
    }
    // Runs for an empty list too, so the fixed group is still offered.
    indexedContactsArrayWithSortedContacts(records);
}

void VZSDKPhoneCountryView::matchingMCC(
    const std::vector<std::shared_ptr<VZSDKCountryCode>>& records) {
    if (countryCodeStr_ == 0) return;
    for (const auto& record : records) {
        if (std::find(record->mcc.begin(), record->mcc.end(), countryCodeStr_) !=
            record->mcc.end()) {
            setCurrentCoutryCode(record);
            return;
        }
    }
}

void VZSDKPhoneCountryView::indexedContactsArrayWithSortedContacts(
    const std::vector<std::shared_ptr<VZSDKCountryCode>>& sorted) {
    countryArray_.clear();
    for (const auto& record : sorted) {
        // Compares with the last record of the last section, so equal letters must already be
        // adjacent: A, A, B gives two sections, while A, B, A would give three. The section opened
        // here receives its record at once, so back() is never called on an empty one.
        if (countryArray_.empty() ||
            countryArray_.back().back()->sortSectionName != record->sortSectionName)
            countryArray_.emplace_back();
        countryArray_.back().push_back(record);
    }
    const std::string locale = DeviceFacts::current().localeIdentifier;
    // Replaces the pinyin order inside a section by the locale's order of names; the order of the
    // sections stays.
    for (auto& section : countryArray_)
        std::stable_sort(section.begin(), section.end(), [&](const auto& a, const auto& b) {
            return NSString::localizedCaseInsensitiveCompare(a->country, b->country, locale) < 0;
        });
    // Inserted last, so the fixed group keeps its own order and stays out of the letter grouping.
    countryArray_.insert(countryArray_.begin(), commonUseData());
}

void VZSDKPhoneCountryView::layoutSubviews() {
    UIButton::layoutSubviews();
    const CGRect b = bounds();
    // At a width of 300 the arrow starts at 300 - 22 - 12 = 266, and the country label runs from 9
    // + 92 = 101 to there, 165 wide.
    arrow_->setFrame(CGRect::make(b.size.width - kCountryArrowRightInset - kCountryArrowSide,
                                  (b.size.height - kCountryArrowSide) / 2, kCountryArrowSide,
                                  kCountryArrowSide));
    codeLabel_->setFrame(CGRect::make(9, 0, 92, b.size.height));
    const CGFloat countryLeft = codeLabel_->frame().maxX();
    // The lower bound matters for the default zero frame, where the arrow lies at -34 and the
    // width would be -135.
    countryLabel_->setFrame(CGRect::make(
        countryLeft, 0, std::max<CGFloat>(0, arrow_->frame().minX() - countryLeft), b.size.height));
}
