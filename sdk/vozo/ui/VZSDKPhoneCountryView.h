#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/uikit/UIButton.h"
#include "sdk/vozo/ui/VZSDKCountryCode.h"

class UIImageView;
class UILabel;

// The login screen's country button: shows the chosen calling code and country, and holds
// the country list the picker (VZCountryCodeViewController) offers.
//
// Making it reads "VozovAVA.bundle/others/countryList" from the main bundle (a JSON object
// of country name to {"code", "rule": {"mcc": [...]}}), once: the records are sorted by
// their pinyin keys, grouped into one section per section letter (each section in the
// user's locale's case-insensitive order of names), and the fixed "常用" group (中国,
// 香港地区, 澳门地区, 台湾地区) goes first. The chosen code starts as 中国 "0086" and
// becomes the first record, in the list's enumeration order, whose MCCs hold the SIM's
// MCC; without a SIM, or with a SIM whose MCC is empty, "(null)" or "65535", the MCC is
// 460. A missing or unreadable list leaves only the "常用" section.
// Look: the stretchable country background, the code in a 92-point label at x 9, the
// country between it and a 12-point arrow 22 points from the right edge.
// The owner adds its own touch-up-inside action (the login screen opens the picker).
// Thread: main thread only.
class VZSDKPhoneCountryView : public UIButton {
public:
    static constexpr const char* kCountryListPath = "VozovAVA.bundle/others/countryList";

    explicit VZSDKPhoneCountryView(const CGRect& frame = CGRectZero);

    const VZSDKCountrySections& countryArray() const { return countryArray_; }
    // Never nullptr.
    const std::shared_ptr<VZSDKCountryCode>& currentCoutryCode() const { return current_; }
    // Shows the record's code and country, when it is another record than the current one.
    void setCurrentCoutryCode(std::shared_ptr<VZSDKCountryCode> code);
    // Whether the SIM's MCC is one of the current record's.
    bool isPhoneMacthCountry() const;
    // The MCC the view matched against (the SIM's, or 460).
    int64_t simCountryCode() const { return countryCodeStr_; }

    const std::shared_ptr<UILabel>& codeLabel() const { return codeLabel_; }
    const std::shared_ptr<UILabel>& countryLabel() const { return countryLabel_; }
    const std::shared_ptr<UIImageView>& arrowView() const { return arrow_; }

    // The fixed "常用" group, new records each time.
    static std::vector<std::shared_ptr<VZSDKCountryCode>> commonUseData();

    void layoutSubviews() override;

private:
    void getCountryList();
    void matchingMCC(const std::vector<std::shared_ptr<VZSDKCountryCode>>& records);
    void indexedContactsArrayWithSortedContacts(
        const std::vector<std::shared_ptr<VZSDKCountryCode>>& sorted);

    VZSDKCountrySections countryArray_;
    std::shared_ptr<VZSDKCountryCode> current_;
    int64_t countryCodeStr_ = 0;
    std::shared_ptr<UILabel> codeLabel_;
    std::shared_ptr<UILabel> countryLabel_;
    std::shared_ptr<UIImageView> arrow_;
};
