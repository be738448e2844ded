/*
 * Reads and checks the parameters of a request without keeping any state. Everything starts from
 * one lookup that tells an absent parameter from an empty one, and that difference later picks the
 * wording of the refusal. Checks that can fail hand back either the value or a ready reply, so an
 * endpoint tests the result and passes the refusal on.
 */
#include "tools/devserver/detail/DevChecks.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "tools/devserver/DevWire.h"

const std::string* DevChecks::param(const DevRequest& r, std::string_view key) {
    auto it = r.params.find(key);
    return it == r.params.end() ? nullptr : &it->second;
}

std::string DevChecks::trimmed(const DevRequest& r, std::string_view key) {
    const std::string* value = param(r, key);
    return value ? NSString::stringByTrimmingWhitespaceAndNewlines(*value) : std::string();
}

// The whole text must be consumed, so "2x", " 2" and an empty text are refused. The finite test is
// needed because from_chars also accepts "inf" and "nan".
std::optional<double> DevChecks::number(std::string_view text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int64_t> DevChecks::integer(const DevRequest& r, std::string_view key) {
    const std::string* value = param(r, key);
    if (!value) return std::nullopt;
    std::optional<double> whole = number(*value);
    // "2.000000" passes as 2 and "2.5" fails. The bound lies just under 2^53, about 9.007e15, so
    // every whole number let through is exact as a double and fits the cast.
    if (!whole || *whole != std::floor(*whole) || std::fabs(*whole) > 9.0e15) return std::nullopt;
    return static_cast<int64_t>(*whole);
}

DevChecks::Checked<int64_t> DevChecks::requiredInteger(const DevRequest& r, std::string_view key) {
    std::optional<int64_t> value = integer(r, key);
    if (!value) return missingOrInvalid(r, key);
    return *value;
}

DevChecks::Checked<Value> DevChecks::idCursor(const DevRequest& r, std::string_view key) {
    const std::string* value = param(r, key);
    if (!value || value->empty()) return Value();
    std::optional<int64_t> id = integer(r, key);
    if (!id) return missingOrInvalid(r, key);
    return Value(*id);
}

DevChecks::Checked<Value> DevChecks::dateCursor(const DevRequest& r, std::string_view key) {
    const std::string* value = param(r, key);
    if (!value || value->empty()) return Value();
    std::optional<int64_t> seconds = DevWire::parseDate(*value);
    if (!seconds) return missingOrInvalid(r, key);
    return Value(*seconds);
}

// Builds the card's full wire form just to learn whether the viewer may see it, so the rule stays
// the one in DevWire::card.
DevChecks::Checked<int64_t> DevChecks::visibleCard(DevWire& wire, const DevRequest& r) {
    Checked<int64_t> cardid = requiredInteger(r, "cardid");
    if (!cardid) return cardid;
    if (wire.card(*cardid, r.viewer).isNull()) return noSuchCard();
    return cardid;
}

std::string DevChecks::userNameProblem(const std::string& name, NSUInteger limit) {
    if (name.empty()) return "用户名无效";
    // The limit itself is allowed: with 12, a name of 12 units passes and one of 13 is refused.
    if (NSString::length(name) > limit) return "用户名过长";
    return {};
}

// A required number sent as an empty text counts as present, so it is reported as invalid and not
// as missing.
DevReply DevChecks::missingOrInvalid(const DevRequest& r, std::string_view key) {
    return DevEndpoints::refuse((param(r, key) ? "参数无效：" : "缺少参数：") + std::string(key));
}

DevReply DevChecks::notAllowed() { return DevEndpoints::refuse("没有权限"); }
DevReply DevChecks::noSuchCard() { return DevEndpoints::refuse("字句不存在"); }
DevReply DevChecks::noSuchUser() { return DevEndpoints::refuse("用户不存在"); }
DevReply DevChecks::noSuchBook() { return DevEndpoints::refuse("文集不存在"); }
DevReply DevChecks::sessionLost() { return DevEndpoints::refuse("登录已失效，请重新登录"); }
DevReply DevChecks::unreadablePicture() { return DevEndpoints::refuse("图片无法读取"); }
