/*
 * Turns a text script into a list of checked commands. The path runs from load, which reads the
 * file, to parse, which cuts it into lines, to parseLine, which splits a line into words and
 * matches the first one against the command names. The first bad line ends the parse with no
 * script at all, so a caller never holds half of one. Errors travel upwards as plain reasons, and
 * parse alone puts the file name and line number in front.
 */
#include "shell/ShellScript.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

// A word keeps whether it was quoted because that decides its meaning later: 5 can be a number,
// "5" is only text.
struct ScriptWord {
    std::string text;
    bool quoted = false;
};

// The words of a line: runs of non-blank characters, or double-quoted text with \" and \\.
std::optional<std::vector<ScriptWord>> scriptWords(std::string_view line, std::string* error) {
    std::vector<ScriptWord> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        ScriptWord word;
        if (line[i] == '"') {
            word.quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                const char c = line[i++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // A backslash is special only before a quote or another backslash; anywhere else
                // it stays in the text. So "a\"b" gives a"b, while "a\n" keeps both the backslash
                // and the n.
                if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
                    word.text += line[i++];
                    continue;
                }
                word.text += c;
            }
            if (!closed) {
                *error = "the quote is not closed";
                return std::nullopt;
            }
            if (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
                *error = "a quoted text runs into the next word";
                return std::nullopt;
            }
        } else {
            // Inside a bare word, quotes and backslashes are ordinary characters: ab"c" is one
            // word of five characters.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                word.text += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

// The whole word has to be consumed, so 12px is refused rather than read as 12. from_chars also
// accepts inf and nan, which the finite check turns away, so the range checks in parseLine never
// meet a nan.
std::optional<double> scriptNumber(const ScriptWord& word) {
    if (word.quoted) return std::nullopt;
    double value = 0;
    const char* end = word.text.data() + word.text.size();
    auto [at, ec] = std::from_chars(word.text.data(), end, value);
    if (ec != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Accepts 1 to 100 characters. With no slash allowed and no leading dot, a name can't hold a
// directory part or be "..".
bool scriptNameIsSafe(const std::string& name) {
    if (name.empty() || name.size() > 100 || name[0] == '.') return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

std::optional<ShellScript::Command> ShellScript::parseLine(std::string_view line,
                                                           std::string* error) {
    std::string problem;
    auto words = scriptWords(line, &problem);
    // Lets every branch return its failure in one statement; the reason is dropped when the caller
    // passed no error pointer.
    auto fail = [&](std::string why) -> std::optional<Command> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!words) return fail(problem);
    if (words->empty()) return fail("the line is empty");
    const std::string name = (*words)[0].text;
    const std::vector<ScriptWord> args(words->begin() + 1, words->end());
    Command command;
    command.source = std::string(line);
    while (!command.source.empty() &&
           (command.source.back() == '\r' || command.source.back() == ' '))
        command.source.pop_back();

    // The arguments from first on as numbers, or nullopt when one is not.
    auto numbers = [&](size_t first) -> std::optional<std::vector<double>> {
        // With no arguments this gives an empty list, not nullopt, so callers must check the
        // argument count before they index the result.
        std::vector<double> out;
        for (size_t i = first; i < args.size(); ++i) {
            auto n = scriptNumber(args[i]);
            if (!n) return std::nullopt;
            out.push_back(*n);
        }
        return out;
    };
    auto oneText = [&](Kind kind) -> std::optional<Command> {
        if (args.size() != 1 || args[0].text.empty()) return fail(name + " takes one TEXT");
        command.kind = kind;
        command.text = args[0].text;
        return command;
    };

    if (name == "tap") {
        // A lone number is a point with its y forgotten; a text of digits is quoted.
        if (args.size() == 1 && !scriptNumber(args[0])) return oneText(Kind::TapText);
        auto n = numbers(0);
        if (args.size() != 2 || !n) return fail("tap takes X Y or one TEXT");
        command.kind = Kind::TapPoint;
        command.point = CGPoint{(*n)[0], (*n)[1]};
        return command;
    }
    if (name == "drag") {
        auto n = numbers(0);
        if ((args.size() != 4 && args.size() != 5) || !n)
            return fail("drag takes X1 Y1 X2 Y2 [SECONDS]");
        command.kind = Kind::Drag;
        command.point = CGPoint{(*n)[0], (*n)[1]};
        command.to = CGPoint{(*n)[2], (*n)[3]};
        command.seconds = args.size() == 5 ? (*n)[4] : kDefaultDragSeconds;
        if (command.seconds <= 0 || command.seconds > 60)
            return fail("a drag lasts more than 0 and at most 60 seconds");
        return command;
    }
    if (name == "type") {
        // Unlike the commands that go through oneText, type accepts an empty text ("").
        if (args.size() != 1) return fail("type takes one TEXT");
        command.kind = Kind::Type;
        command.text = args[0].text;
        return command;
    }
    if (name == "return" || name == "quit") {
        if (!args.empty()) return fail(name + " takes nothing");
        command.kind = name == "return" ? Kind::Return : Kind::Quit;
        return command;
    }
    if (name == "pick-photo") {
        auto n = numbers(0);
        // The order of these tests matters: the count and n are settled before (*n)[0] is read.
        // 2.5 fails because its floor is 2, and the upper bound keeps the cast to size_t below in
        // range.
        if (args.size() > 1 || !n ||
            (args.size() == 1 &&
             ((*n)[0] < 0 || (*n)[0] != std::floor((*n)[0]) || (*n)[0] > 100000)))
            return fail("pick-photo takes nothing or a photo's number (0, 1, ...)");
        command.kind = Kind::PickPhoto;
        command.index = args.empty() ? 0 : size_t((*n)[0]);
        return command;
    }
    if (name == "wait-for") {
        if (args.empty() || args.size() > 2)
            return fail("wait-for takes SECONDS, or TEXT [SECONDS]");
        // The first word picks the form: wait-for 5 is a plain wait, wait-for "5" waits for that
        // text, and wait-for 5 10 is refused below because a number can't take a limit. A plain
        // wait may be 0 seconds, a limit may not.
        auto first = scriptNumber(args[0]);
        if (first && args.size() == 1) {
            if (*first < 0 || *first > 3600) return fail("wait-for takes 0 to 3600 seconds");
            command.kind = Kind::Wait;
            command.seconds = *first;
            return command;
        }
        if (first || args[0].text.empty()) return fail("wait-for takes SECONDS, or TEXT [SECONDS]");
        command.kind = Kind::WaitForText;
        command.text = args[0].text;
        command.seconds = kDefaultWaitLimit;
        if (args.size() == 2) {
            auto limit = scriptNumber(args[1]);
            if (!limit || *limit <= 0 || *limit > 3600)
                return fail("wait-for's limit is more than 0 and at most 3600 seconds");
            command.seconds = *limit;
        }
        return command;
    }
    if (name == "expect") return oneText(Kind::Expect);
    if (name == "expect-not") return oneText(Kind::ExpectNot);
    if (name == "screenshot") {
        if (args.size() != 1 || !scriptNameIsSafe(args[0].text))
            return fail("screenshot takes one NAME of letters, digits, '-', '_' and '.'");
        command.kind = Kind::Screenshot;
        command.text = args[0].text;
        return command;
    }
    return fail("unknown command \"" + name + "\" (vesk --help lists the commands)");
}

std::optional<ShellScript> ShellScript::parse(std::string_view text, const std::string& fileName,
                                              std::string* error) {
    ShellScript script;
    script.fileName_ = fileName;
    int number = 0;
    size_t start = 0;
    // start may equal the size, which gives one last empty line after a final newline; it is
    // skipped as blank. The loop ends because the last line sets start to size + 1.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        // Counted before blank and comment lines are skipped, so the numbers match the file.
        ++number;
        start = end + 1;
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#') continue;
        std::string why;
        auto command = parseLine(line.substr(first), &why);
        if (!command) {
            if (error) *error = fileName + ":" + std::to_string(number) + ": " + why;
            return std::nullopt;
        }
        // parseLine knows nothing of the file and leaves this at 0.
        command->line = number;
        script.commands_.push_back(std::move(*command));
    }
    return script;
}

std::optional<ShellScript> ShellScript::load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = path + ": cannot be read";
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file inserts nothing, so parse gets an empty text and returns a script without
    // commands, not an error.
    text << in.rdbuf();
    return parse(text.str(), path, error);
}
