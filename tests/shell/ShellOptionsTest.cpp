// Groups: accepted command lines and what they set; refused ones and their messages.
#include <gtest/gtest.h>

#include "shell/ShellOptions.h"

namespace {

// Taking the list by value lets a test pass a braced list, {} included. It holds the options
// alone, with no program name in front; an empty optional means refusal, with the reason in error.
std::optional<ShellOptions> parseOptions(std::vector<std::string> args, std::string* error) {
    return ShellOptions::parse(args, error);
}

}  // namespace

TEST(ShellOptionsTest, DefaultsAreTheStandardPhoneInAWindow) {
    std::string error;
    auto options = parseOptions({}, &error);
    // ASSERT rather than EXPECT, because the lines below dereference options, which is undefined
    // on an empty optional.
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->screen.width, 375);
    EXPECT_EQ(options->screen.height, 667);
    EXPECT_EQ(options->screen.scale, 2);
    EXPECT_EQ(options->zoom, 1);
    EXPECT_FALSE(options->headless);
    EXPECT_FALSE(options->peerApps);
    EXPECT_TRUE(options->server.empty());
}

TEST(ShellOptionsTest, ReadsEveryOption) {
    std::string error;
    // Some options depend on others: --peer-account is refused without --peer-apps, and --script
    // without --headless, so dropping either flag refuses the whole line. These two flags take no
    // value, so the word after them is read as an option again.
    auto options = parseOptions({"--screen",      "414x736",
                                 "--zoom",        "0.5",
                                 "--device",      "/tmp/d",
                                 "--server",      "http://127.0.0.1:9/vesk/",
                                 "--setting",     "A=1",
                                 "--setting",     "B=x=y",
                                 "--setting",     "C=",
                                 "--setting",     "Vozo.AuthorizePageHost=http://127.0.0.1:9/vozo",
                                 "--peer-apps",   "--peer-account",
                                 "kestrel",       "--headless",
                                 "--script",      "s.txt",
                                 "--screenshots", "out"},
                                &error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->screen.width, 414);
    EXPECT_EQ(options->screen.height, 736);
    // The scale is not typed; it comes with the chosen size, 3 for 414x736 against 2 for the
    // default 375x667.
    EXPECT_EQ(options->screen.scale, 3);
    EXPECT_EQ(options->zoom, 0.5);
    EXPECT_EQ(options->device, "/tmp/d");
    EXPECT_EQ(options->server, "http://127.0.0.1:9/vesk/");
    using Setting = std::pair<std::string, std::string>;
    // Repeated --setting options add up in the order given. The split is at the first =, so B=x=y
    // becomes B and x=y, and C= keeps an empty value.
    EXPECT_EQ(options->settings,
              (std::vector<Setting>{{"A", "1"},
                                    {"B", "x=y"},
                                    {"C", ""},
                                    {"Vozo.AuthorizePageHost", "http://127.0.0.1:9/vozo"}}));
    EXPECT_TRUE(options->peerApps);
    EXPECT_EQ(options->peerAccount, "kestrel");
    EXPECT_TRUE(options->headless);
    EXPECT_EQ(options->script, "s.txt");
    EXPECT_EQ(options->screenshots, "out");
}

TEST(ShellOptionsTest, RefusesWhatIsNotRight) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;  // a part of the message
    };
    // 2x starts with a number but is refused whole; 9 is a number, but outside 0.25 to 4. A key
    // without a dot is fine (A=1 above), but a dot needs text on both sides, so .Host and Vozo.
    // fail.
    const Case cases[] = {
        {.name = "unknown option", .args = {"--fast"}, .message = "unknown option --fast"},
        {.name = "screen not offered", .args = {"--screen", "400x800"}, .message = "320x568"},
        {.name = "screen missing", .args = {"--screen"}, .message = "--screen needs"},
        {.name = "zoom not a number", .args = {"--zoom", "2x"}, .message = "--zoom 2x"},
        {.name = "zoom too large", .args = {"--zoom", "9"}, .message = "0.25 to 4"},
        {.name = "setting without =", .args = {"--setting", "KEY"}, .message = "KEY=VALUE"},
        {.name = "setting without key", .args = {"--setting", "=v"}, .message = "KEY=VALUE"},
        {.name = "setting without section",
         .args = {"--setting", ".Host=v"},
         .message = "SECTION.KEY"},
        {.name = "section without key", .args = {"--setting", "Vozo.=v"}, .message = "SECTION.KEY"},
        {.name = "peer account alone",
         .args = {"--peer-account", "kestrel"},
         .message = "with --peer-apps"},
        {.name = "peer account empty",
         .args = {"--peer-apps", "--peer-account", ""},
         .message = "--peer-account needs"},
        {.name = "server not http", .args = {"--server", "ftp://x/"}, .message = "http or https"},
        {.name = "device empty", .args = {"--device", ""}, .message = "--device needs"},
        {.name = "headless without script", .args = {"--headless"}, .message = "--script FILE"},
        {.name = "script in a window", .args = {"--script", "s"}, .message = "with --headless"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each row, so a message left by an earlier row cannot satisfy this one.
        std::string error;
        EXPECT_FALSE(parseOptions(c.args, &error));
        // A row's message must not be empty: find would return 0 and the check would pass on any
        // error.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ShellOptionsTest, HelpNamesTheOptionsAndEveryScriptCommand) {
    std::string error;
    // On its own --headless is refused for want of a script, as a row above shows; with --help
    // that demand is lifted.
    auto options = parseOptions({"--headless", "--help"}, &error);
    ASSERT_TRUE(options) << error;
    EXPECT_TRUE(options->help);
    const std::string usage = ShellOptions::usage();
    // This list is kept by hand: a new option or script command is checked only once its word is
    // added here.
    for (const char* word :
         {"--screen",         "--zoom",        "--device",       "--server",
          "--setting",        "--peer-apps",   "--peer-account", "--headless",
          "--script",         "--screenshots", "tap X Y",        "tap TEXT",
          "drag X1 Y1 X2 Y2", "type TEXT",     "return",         "pick-photo",
          "wait-for SECONDS", "wait-for TEXT", "expect TEXT",    "expect-not TEXT",
          "screenshot NAME",  "quit"})
        EXPECT_NE(usage.find(word), std::string::npos) << word;
}
