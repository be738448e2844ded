// Groups: each command's forms; quoting; lines that are refused, named by FILE:LINE.
#include <gtest/gtest.h>

#include "shell/ShellScript.h"

using ScriptKind = ShellScript::Kind;

// Rows are compared field by field, including the fields they leave out, so a command must leave
// at zero or empty whatever it has no use for: return may set neither text nor seconds.
TEST(ShellScriptTest, ReadsEveryCommand) {
    struct Case {
        const char* line;
        ScriptKind kind;
        std::string text = {};
        CGPoint point = {};
        CGPoint to = {};
        // One field with three uses: how long a drag lasts, how long a plain wait-for waits, and
        // the limit when wait-for looks for a text.
        double seconds = 0;
        size_t index = 0;
    };
    // Quotes decide between forms: tap "12" looks for a text while two bare numbers make a point,
    // and wait-for "2" waits for the text 2 where a bare 2.5 is seconds. Inside quotes a backslash
    // keeps the next quote or backslash as text. The carriage return after quit is dropped, so
    // lines ending in CRLF are read too.
    const Case cases[] = {
        {.line = "tap 10 20.5", .kind = ScriptKind::TapPoint, .point = {10, 20.5}},
        {.line = "tap \"登录\"", .kind = ScriptKind::TapText, .text = "登录"},
        {.line = "tap Press", .kind = ScriptKind::TapText, .text = "Press"},
        {.line = "tap \"12\"", .kind = ScriptKind::TapText, .text = "12"},
        {.line = "drag 1 2 3 4",
         .kind = ScriptKind::Drag,
         .point = {1, 2},
         .to = {3, 4},
         .seconds = ShellScript::kDefaultDragSeconds},
        {.line = "drag 1 2 3 4 0.8",
         .kind = ScriptKind::Drag,
         .point = {1, 2},
         .to = {3, 4},
         .seconds = 0.8},
        {.line = "type \"say \\\"hi\\\" \\\\ there\"",
         .kind = ScriptKind::Type,
         .text = "say \"hi\" \\ there"},
        {.line = "type \"\"", .kind = ScriptKind::Type, .text = ""},
        {.line = "return", .kind = ScriptKind::Return},
        {.line = "pick-photo", .kind = ScriptKind::PickPhoto, .index = 0},
        {.line = "pick-photo 3", .kind = ScriptKind::PickPhoto, .index = 3},
        {.line = "wait-for 2.5", .kind = ScriptKind::Wait, .seconds = 2.5},
        {.line = "wait-for \"2\"",
         .kind = ScriptKind::WaitForText,
         .text = "2",
         .seconds = ShellScript::kDefaultWaitLimit},
        {.line = "wait-for \"山水 之间\" 20",
         .kind = ScriptKind::WaitForText,
         .text = "山水 之间",
         .seconds = 20},
        {.line = "expect Hello", .kind = ScriptKind::Expect, .text = "Hello"},
        {.line = "expect-not \"Good bye\"", .kind = ScriptKind::ExpectNot, .text = "Good bye"},
        {.line = "screenshot home-1.after_like",
         .kind = ScriptKind::Screenshot,
         .text = "home-1.after_like"},
        {.line = "quit\r", .kind = ScriptKind::Quit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        auto command = ShellScript::parseLine(c.line, &error);
        // Ends the whole test at the first refused row, since the checks below dereference
        // command.
        ASSERT_TRUE(command) << error;
        EXPECT_EQ(command->kind, c.kind);
        EXPECT_EQ(command->text, c.text);
        EXPECT_EQ(command->point, c.point);
        EXPECT_EQ(command->to, c.to);
        EXPECT_DOUBLE_EQ(command->seconds, c.seconds);
        EXPECT_EQ(command->index, c.index);
    }
}

TEST(ShellScriptTest, RefusesLinesThatAreNotRight) {
    struct Case {
        const char* line;
        const char* message;
    };
    // Near misses of accepted lines: type "" is fine but expect "" is not; a drag's time and a
    // text wait's limit must be above 0; a photo index is a whole number from 0; a screenshot name
    // takes no slash or space, even in quotes.
    const Case cases[] = {
        {"tap", "tap takes X Y or one TEXT"},
        {"tap 10", "tap takes X Y or one TEXT"},  // a text of digits is quoted
        {"tap 10 y", "tap takes X Y"},
        {"tap \"a\" \"b\"", "tap takes X Y"},
        {"drag 1 2 3", "drag takes"},
        {"drag 1 2 3 4 0", "more than 0"},
        {"type", "type takes one TEXT"},
        {"type \"open", "not closed"},
        {"type \"a\"b", "runs into"},
        {"return now", "return takes nothing"},
        {"pick-photo -1", "pick-photo takes"},
        {"pick-photo 1.5", "pick-photo takes"},
        {"wait-for", "wait-for takes"},
        {"wait-for -1", "0 to 3600"},
        {"wait-for x 0", "limit"},
        {"wait-for 1 2", "wait-for takes"},
        {"expect", "expect takes one TEXT"},
        {"expect \"\"", "expect takes one TEXT"},
        {"screenshot ../up", "screenshot takes one NAME"},
        {"screenshot a/b", "screenshot takes one NAME"},
        {"screenshot \"a b\"", "screenshot takes one NAME"},
        {"click 1 2", "unknown command \"click\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string error;
        EXPECT_FALSE(ShellScript::parseLine(c.line, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(ShellScriptTest, ScriptsSkipCommentsAndBlankLinesAndNameTheBadLine) {
    std::string error;
    auto script = ShellScript::parse("# log in\n\n  tap \"Press\"\r\n\t# indented comment\nquit",
                                     "login.vesk", &error);
    ASSERT_TRUE(script) << error;
    ASSERT_EQ(script->commands().size(), 2u);
    EXPECT_EQ(script->commands()[0].line, 3);
    // The source keeps its quotes but loses the indent and the carriage return.
    EXPECT_EQ(script->commands()[0].source, "tap \"Press\"");
    EXPECT_EQ(script->commands()[1].line, 5);
    EXPECT_EQ(script->fileName(), "login.vesk");

    EXPECT_FALSE(ShellScript::parse("expect a\n\nexpect b\nhop\n", "bad.vesk", &error));
    EXPECT_EQ(error, "bad.vesk:4: unknown command \"hop\" (vesk --help lists the commands)");

    // Here the file itself fails, so the message has the path but no line number.
    EXPECT_FALSE(ShellScript::load("/nonexistent/script.vesk", &error));
    EXPECT_EQ(error, "/nonexistent/script.vesk: cannot be read");
}
