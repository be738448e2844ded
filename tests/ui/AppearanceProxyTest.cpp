// Groups: the registry (one proxy per class); replay (in order, the last setter wins,
// structures other than the four are kept but never applied, the class chain from the
// most general); the encoding rules of the recorded-message copy.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/AppearanceProxy.h"

namespace {

// Checks that setter calls recorded under a class name are stored and later replayed on a live
// object. The shape's chain names its own class first and a base class second, so calls recorded
// under either name can reach its setters. Replay tests record through a proxy, apply to a fresh
// shape and read its public fields, whose zero or empty defaults reveal a call that was left out.
// Proxies are found by name in one shared registry, so the fixture empties it before and after
// each test.
class ProxyTestShape : public AppearanceTarget {
public:
    std::vector<std::string> appearanceClassChain() const override {
        return {"ProxyTestShape", "ProxyTestBase"};
    }
    void setRadius(double radius) { radius_ = radius; }
    void setName(std::string name) { name_ = std::move(name); }
    void setInsets(UIEdgeInsets insets) { insets_ = insets; }
    void setFrame(CGRect frame) { frame_ = frame; }
    double radius_ = 0;
    std::string name_;
    UIEdgeInsets insets_{};
    CGRect frame_{};
};

class AppearanceProxyTest : public ::testing::Test {
protected:
    void SetUp() override { AppearanceProxy::resetRegistry(); }
    void TearDown() override { AppearanceProxy::resetRegistry(); }
};

TEST_F(AppearanceProxyTest, OneProxyPerClassName) {
    const auto proxy = AppearanceProxy::appearanceForClass("ProxyTestShape");
    EXPECT_EQ(AppearanceProxy::appearanceForClass("ProxyTestShape"), proxy);
    EXPECT_NE(AppearanceProxy::appearanceForClass("ProxyTestBase"), proxy);
    EXPECT_EQ(proxy->mainClass(), "ProxyTestShape");
}

TEST_F(AppearanceProxyTest, ReplaysInOrderSoTheLastSetterWins) {
    const auto proxy = AppearanceProxy::appearanceForClass("ProxyTestShape");
    proxy->record(&ProxyTestShape::setRadius, 5.0);
    proxy->record(&ProxyTestShape::setName, std::string("first"));
    proxy->record(&ProxyTestShape::setRadius, 8.0);
    proxy->record(&ProxyTestShape::setFrame, CGRect::make(1, 2, 3, 4));
    proxy->record(&ProxyTestShape::setInsets, UIEdgeInsets{1, 1, 1, 1});  // never applied
    // The insets call is counted too: recording keeps it, and only the replay passes over it.
    EXPECT_EQ(proxy->invocations().size(), 5u);
    ProxyTestShape shape;
    proxy->applyInvocationTo(shape);
    EXPECT_EQ(shape.radius_, 8.0);
    EXPECT_EQ(shape.name_, "first");
    EXPECT_EQ(shape.frame_, CGRect::make(1, 2, 3, 4));
    EXPECT_EQ(shape.insets_.top, 0);
}

TEST_F(AppearanceProxyTest, RecursiveReplayGoesFromTheMostGeneralClass) {
    // Both proxies hold a radius, so the result shows the order: the base's 1.0 goes in first and
    // the shape's 2.0 replaces it. The reverse order would leave 1.0.
    AppearanceProxy::appearanceForClass("ProxyTestBase")->record(&ProxyTestShape::setRadius, 1.0);
    AppearanceProxy::appearanceForClass("ProxyTestBase")
        ->record(&ProxyTestShape::setName, std::string("base"));
    AppearanceProxy::appearanceForClass("ProxyTestShape")->record(&ProxyTestShape::setRadius, 2.0);
    ProxyTestShape shape;
    AppearanceProxy::applyInvocationRecursivelyTo(shape, "ProxyTestBase");
    EXPECT_EQ(shape.radius_, 2.0);
    EXPECT_EQ(shape.name_, "base");
    ProxyTestShape own;
    AppearanceProxy::applyInvocationRecursivelyTo(own, "ProxyTestShape");  // stops at itself
    EXPECT_EQ(own.radius_, 2.0);
    EXPECT_EQ(own.name_, "");
    ProxyTestShape stranger;
    AppearanceProxy::applyInvocationRecursivelyTo(stranger, "UIView");  // not in the chain
    // Nothing is applied when the end class is missing from the chain, not even the 2.0 recorded
    // for the shape's own class.
    EXPECT_EQ(stranger.radius_, 0);
}

TEST_F(AppearanceProxyTest, EncodingRules) {
    EXPECT_TRUE(ap_isFirstCharacterEqual("rv", "r*"));
    // Equal strings still fail here, because an empty string has no first character to compare.
    EXPECT_FALSE(ap_isFirstCharacterEqual("", ""));
    EXPECT_FALSE(ap_isFirstCharacterEqual("R", "r"));
    EXPECT_TRUE(ap_isFirstCharacterCaseInsensitiveEqual("R", "r"));
    EXPECT_TRUE(ap_isFirstCharacterEqual("文集", "文字"));
    struct Strip {
        const char* in;
        const char* out;
    };
    // A leading qualifier goes and the type behind it stays, so o^v keeps its pointer. Case
    // matters: V is removed from V@, while a lone v is a type and survives.
    for (const Strip& c : {Strip{"r*", "*"}, Strip{"N@", "@"}, Strip{"o^v", "^v"}, Strip{"V@", "@"},
                           Strip{"v", "v"}, Strip{"d", "d"}, Strip{"", ""}}) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ap_stringByRemovingMethodEnodingQualifiers(c.in), c.out);
    }
    struct Accept {
        const char* encoding;
        bool accepted;
    };
    // Structures are not judged by their content: CGRect and UIEdgeInsets both hold four doubles,
    // yet only the first is accepted.
    const Accept accepts[] = {
        {"d", true},
        {"r*", true},
        {"{CGRect={CGPoint=dd}{CGSize=dd}}", true},
        {"{_NSRange=QQ}", true},
        {"^{CGPath=}", true},
        {"@\"UIColor\"", true},
        {"@?", true},
        {"{UIEdgeInsets=dddd}", false},
        {"{CGAffineTransform=dddddd}", false},
        {"v", false},
    };
    for (const Accept& c : accepts) {
        SCOPED_TRACE(c.encoding);
        EXPECT_EQ(ap_copyAcceptsArgumentEncoding(c.encoding), c.accepted);
    }
    // The encoding made from the C++ type must equal the text accepted above, nested structures
    // included.
    EXPECT_EQ(ap_encodingOf<CGRect>(), "{CGRect={CGPoint=dd}{CGSize=dd}}");
    EXPECT_EQ(ap_encodingOf<const char*>(), "*");
}

}  // namespace
