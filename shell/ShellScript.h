#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/CGGeometry.h"

// A script for the headless shell, read and checked whole before anything runs (the
// language is described in ShellOptions::usage(), which `vesk --help` prints):
//
//     # log in by e-mail
//     tap "邮箱登录"
//     type "lin@vesk.test"
//     wait-for "山水之间" 20
//     screenshot home
//     drag 40 360 340 360 0.4
//     quit
//
// Each line becomes a Command with its arguments checked: a wrong number of arguments, a
// number that is not one, an unknown command or an unclosed quote is an error that names
// the line.
class ShellScript {
public:
    enum class Kind {
        TapPoint,     // tap X Y
        TapText,      // tap TEXT
        Drag,         // drag X1 Y1 X2 Y2 [SECONDS]
        Type,         // type TEXT
        Return,       // return
        PickPhoto,    // pick-photo [N]
        Wait,         // wait-for SECONDS
        WaitForText,  // wait-for TEXT [SECONDS]
        Expect,       // expect TEXT
        ExpectNot,    // expect-not TEXT
        Screenshot,   // screenshot NAME
        Quit,         // quit
    };
    struct Command {
        Kind kind = Kind::Quit;
        int line = 0;        // 1-based, in the file
        std::string text;    // the TEXT, or the screenshot's NAME
        CGPoint point;       // tap's point, drag's start
        CGPoint to;          // drag's end
        double seconds = 0;  // drag's duration, wait-for's time or limit
        size_t index = 0;    // pick-photo's photo
        std::string source;  // the line as written, for messages
    };

    static constexpr double kDefaultDragSeconds = 0.3;
    static constexpr double kDefaultWaitLimit = 10;

    // The script of text; fileName names it in messages. nullopt with "FILE:LINE: what" in
    // error when a line is not right.
    static std::optional<ShellScript> parse(std::string_view text, const std::string& fileName,
                                            std::string* error);
    // The script in the file at path (named by path).
    static std::optional<ShellScript> load(const std::string& path, std::string* error);
    // One line as a command (line number 0); nullopt with the reason in error.
    static std::optional<Command> parseLine(std::string_view line, std::string* error);

    const std::string& fileName() const { return fileName_; }
    const std::vector<Command>& commands() const { return commands_; }

private:
    std::string fileName_;
    std::vector<Command> commands_;
};
