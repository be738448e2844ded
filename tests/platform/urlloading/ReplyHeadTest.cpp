// Groups: what each kind of line is (status forms, fields, folded and malformed lines,
// the ends of interim and final heads); what a head holds once read; the size bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/urlloading/detail/ReplyHead.h"

// Gives each line to a new head, so a kind shown here depends on the line alone: the bare line end
// reads as End even with no status line before it.
TEST(ReplyHeadTest, ReadsEachKindOfLine) {
    using Line = ReplyHead::Line;
    const struct {
        const char* line;
        Line kind;
        int64_t status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\n", Line::Status, 200},
        {"HTTP/2 304\r\n", Line::Status, 304},
        {"HTTP/1.1 2x0 Odd\r\n", Line::Status, 0},  // the transfer's own reading is used
        {"HTTP/1.1\r\n", Line::Status, 0},
        {"Content-Type:  text/plain \r\n", Line::Field, 0},
        {"  folded continuation\r\n", Line::Ignored, 0},
        {"no colon here\r\n", Line::Ignored, 0},
        {": no name\r\n", Line::Ignored, 0},
        {"\r\n", Line::End, 0},
    };
    // The status is compared for status lines only. A code that is not a plain number, as in 2x0,
    // must give 0 and not the leading 2, yet the line still counts as Status.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ReplyHead head;
        EXPECT_EQ(head.read(c.line), c.kind);
        if (c.kind == Line::Status) {
            EXPECT_EQ(head.status(), c.status);
        }
    }
}

TEST(ReplyHeadTest, KeepsTheFinalHeadAndItsCookies) {
    ReplyHead head;
    const std::vector<std::string> lines = {"HTTP/1.1 100 Continue\r\n",
                                            "X-Interim: 1\r\n",
                                            "\r\n",
                                            "HTTP/1.1 302 Found\r\n",
                                            "Location: /next\r\n",
                                            "Set-Cookie: a=1; Path=/\r\n",
                                            "set-cookie: b=2\r\n",
                                            "\r\n"};
    std::vector<ReplyHead::Line> kinds;
    for (const auto& line : lines) kinds.push_back(head.read(line));
    // Index 2 is the blank line that closes the 100 head. It must not read as End, or a caller
    // would take the interim reply for the final one.
    EXPECT_EQ(kinds[2], ReplyHead::Line::Interim);
    EXPECT_EQ(kinds.back(), ReplyHead::Line::End);
    EXPECT_EQ(head.status(), 302);
    EXPECT_EQ(head.version(), "HTTP/1.1");
    EXPECT_FALSE(head.headers().valueForField("X-Interim"));
    EXPECT_EQ(head.headers().valueForField("location"), "/next");
    // Both spellings of the field name count, and the values come back trimmed and in order of
    // arrival.
    EXPECT_EQ(head.takeSetCookieLines(), (std::vector<std::string>{"a=1; Path=/", "b=2"}));
}

TEST(ReplyHeadTest, RefusesAHeadPastTheBound) {
    ReplyHead head;
    head.read("HTTP/1.1 200 OK\r\n");
    const std::string field = "X-Filler: " + std::string(1000, 'x') + "\r\n";
    ReplyHead::Line last = ReplyHead::Line::Field;
    size_t read = 0;
    // The second condition ends the loop if the bound is never enforced; last is then still Field
    // and the check below fails.
    while (last == ReplyHead::Line::Field && read < 2 * ReplyHead::kMaxBytes) {
        last = head.read(field);
        read += field.size();
    }
    EXPECT_EQ(last, ReplyHead::Line::TooLong);
    // The count includes the refused line but not the 17 bytes of the status line. One field of
    // slack, 1012 bytes, covers that.
    EXPECT_GT(read, ReplyHead::kMaxBytes - field.size());
}
