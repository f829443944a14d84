// The pad script: parsing, and playing its steps on the console's pads and virtual console.
#include "devices/pad_script.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <span>

#include "base/vblank.h"
#include "base/vc.h"
#include "devices/pad_input.h"

namespace console::devices {
namespace {

// Scripts above 1 MiB are refused before reading. Every blank number is bounded by 2^40, so adding
// a relative count (at most 2^40) to the previous blank (at most 2^40) cannot overflow 64 bits.
constexpr std::size_t kMaxScriptBytes = 1 << 20;
constexpr uint64_t kMaxVblank = uint64_t{1} << 40;

struct ButtonName {
    std::string_view name;
    int button;
};
// Names a script may use for buttons 0..9. Buttons 0..31 may also be given by number.
constexpr std::array<ButtonName, 10> kButtonNames{{
    {"triangle", 0},
    {"cross", 1},
    {"square", 2},
    {"circle", 3},
    {"l1", 4},
    {"r1", 5},
    {"l2", 6},
    {"r2", 7},
    {"select", 8},
    {"start", 9},
}};

// Accepts a token only if all of it is a number in T's range. "12" gives 12, but "12x", "", "+5"
// and values out of range give nothing.
template <typename T>
std::optional<T> parseNumber(std::string_view token) {
    T value{};
    const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
    if (ec != std::errc{} || end != token.data() + token.size())
        return std::nullopt;
    return value;
}

// Splits on runs of spaces and tabs, so "  10  press   cross" gives three words. The views point
// into line, which must outlive them.
std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t')
            ++end;
        if (end > at)
            words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// A word as it may appear in a message: bounded, and with unprintable bytes shown as '?'.
std::string quoted(std::string_view word) {
    std::string text = "\"";
    for (char c : word.substr(0, 32))
        text += (c >= 0x20 && c < 0x7f) ? c : '?';
    if (word.size() > 32)
        text += "...";
    return text + "\"";
}

using Words = std::span<const std::string_view>;

// The line's vertical blank: a number, or "+number" after the previous line's.
std::string parseWhen(std::string_view word, uint64_t previous, uint64_t& vblank) {
    std::string_view when = word;
    // Words from splitWords are never empty, so front() has a character. from_chars takes no
    // leading '+', which is why it is stripped here.
    const bool relative = when.front() == '+';
    if (relative)
        when.remove_prefix(1);
    const auto count = parseNumber<uint64_t>(when);
    if (!count || *count > kMaxVblank)
        return "bad vertical-blank number " + quoted(word);
    vblank = relative ? previous + *count : *count;
    // With a previous blank of 2^40, "+1" passes the check on the count, but the sum 2^40 + 1 is
    // refused here.
    if (vblank > kMaxVblank)
        return "vertical-blank number too large";
    return {};
}

// "press", "release", "tap": a step per button; a tap adds its release at the next blank,
// after the game has polled the press.
std::string parseButtons(std::string_view command, const PadStep& base, Words args,
                         std::vector<PadStep>& steps) {
    if (args.empty())
        return quoted(command) + " needs at least one button";
    for (const std::string_view name : args) {
        // One unknown name fails the whole line, including buttons named before it, because
        // parseLine discards the steps of a failed line.
        const auto button = padButtonByName(name);
        if (!button)
            return "unknown button " + quoted(name);
        PadStep step = base;
        step.number = *button;
        // Both "press" and "tap" press; only "release" releases.
        step.action = command == "release" ? PadStep::Action::release : PadStep::Action::press;
        steps.push_back(step);
        if (command == "tap") {
            step.action = PadStep::Action::release;
            // A "tap cross" at blank 5 gives a press at 5 and a release at 6 marked afterPoll,
            // which the player may hold past 6.
            step.vblank = base.vblank + 1;
            step.afterPoll = true;
            steps.push_back(step);
        }
    }
    return {};
}

// "axis N VALUE" moves one axis; "stick X Y" moves both.
std::string parseAxes(std::string_view command, const PadStep& base, Words args,
                      std::vector<PadStep>& steps) {
    if (args.size() != 2)
        return quoted(command) + " needs two numbers";
    const auto first = parseNumber<int>(args[0]);
    const auto second = parseNumber<int>(args[1]);
    if (!first || !second)
        return "bad number in " + quoted(command);
    const bool axisCommand = command == "axis";
    if (axisCommand && (*first < 0 || *first > 1))
        return "axis must be 0 or 1";
    // For "axis", both entries are the value, so the loop only checks it. For "stick", they are x
    // and y.
    const int values[2] = {axisCommand ? *second : *first, *second};
    for (int value : values) {
        if (value < -32768 || value > 32767)
            return "axis value out of -32768..32767";
    }
    PadStep step = base;
    step.action = PadStep::Action::axis;
    if (axisCommand) {
        step.number = *first;
        step.value = *second;
        steps.push_back(step);
    } else {
        for (int axis = 0; axis < 2; ++axis) {
            step.number = axis;
            step.value = values[axis];
            steps.push_back(step);
        }
    }
    return {};
}

// "away" and "return" switch the virtual console.
std::string parseSwitch(std::string_view command, const PadStep& base, Words args,
                        std::vector<PadStep>& steps) {
    if (!args.empty())
        return quoted(command) + " takes no arguments";
    PadStep step = base;
    // The script word "return" becomes Action::back.
    step.action = command == "away" ? PadStep::Action::away : PadStep::Action::back;
    steps.push_back(step);
    return {};
}

// Parses one line's words into steps: its blank, an optional pad, a command and its
// arguments; an error message instead when the line is malformed.
std::string parseLine(const std::vector<std::string_view>& words, uint64_t& previous,
                      std::vector<PadStep>& out) {
    PadStep base;
    if (std::string error = parseWhen(words[0], previous, base.vblank); !error.empty())
        return error;
    std::size_t at = 1;
    // Without a pad word, the line keeps the default pad 0.
    if (at < words.size() && (words[at] == "pad0" || words[at] == "pad1")) {
        base.pad = words[at++] == "pad1" ? 1 : 0;
    }
    if (at >= words.size())
        return "missing command";
    const std::string_view command = words[at++];
    const Words args = Words(words).subspan(at);
    // Steps collect here and join out only when the whole line parses, so a malformed line adds
    // none of its steps.
    std::vector<PadStep> steps;
    std::string error;
    if (command == "press" || command == "release" || command == "tap")
        error = parseButtons(command, base, args, steps);
    else if (command == "axis" || command == "stick")
        error = parseAxes(command, base, args, steps);
    else if (command == "away" || command == "return")
        error = parseSwitch(command, base, args, steps);
    else
        return "unknown command " + quoted(command);
    if (!error.empty())
        return error;
    // Previous moves only on a good line, so a "+N" after a skipped line counts from the last good
    // one.
    previous = base.vblank;
    out.insert(out.end(), steps.begin(), steps.end());
    return {};
}

}  // namespace

// Names are tried first, then numbers. "cross" and "1" both give 1, while "32" and "-1" give
// nothing.
std::optional<int> padButtonByName(std::string_view token) {
    for (const auto& entry : kButtonNames) {
        if (entry.name == token)
            return entry.button;
    }
    const auto number = parseNumber<int>(token);
    if (number && *number >= 0 && *number < 32)
        return number;
    return std::nullopt;
}

PadScript parsePadScript(std::string_view text) {
    PadScript script;
    uint64_t previous = 0;
    int lineNumber = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // Without a final newline, the last line is the rest of the text and the loop ends after
        // it.
        text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
        // Line numbers count blank and comment lines too, so a message points at the line as it is
        // in the file.
        ++lineNumber;
        // Everything from '#' on is dropped, so "10 press cross # jump" parses as "10 press
        // cross".
        line = line.substr(0, line.find('#'));
        std::string copy(line);
        // Carriage returns become spaces, so a file with CR LF line ends splits the same as one
        // with LF.
        std::replace(copy.begin(), copy.end(), '\r', ' ');
        const auto words = splitWords(copy);
        if (words.empty())
            continue;
        const std::string error = parseLine(words, previous, script.steps);
        if (!error.empty())
            script.errors.push_back("line " + std::to_string(lineNumber) + ": " + error);
    }
    // Relative blanks were already resolved in file order. The stable sort by blank then keeps
    // file order within one blank, so "5 press cross" before "5 release cross" still runs in that
    // order.
    std::stable_sort(script.steps.begin(), script.steps.end(),
                     [](const PadStep& a, const PadStep& b) { return a.vblank < b.vblank; });
    return script;
}

PadScriptPlayer::PadScriptPlayer(std::vector<PadStep> steps, Target& target)
    : steps_(std::move(steps)), target_(target) {}

void PadScriptPlayer::onVblank() {
    // The clock counts first, so steps at blank 1 run at the first blank. Steps at 0 also run
    // then, since steps up to the clock are due.
    ++clock_;
    // Held tap releases first: they are older than anything due now.
    std::vector<PadStep> held;
    held.swap(heldReleases_);
    // A held release goes through run() again, so it may be held once more if the pad still has
    // not been polled.
    for (const auto& release : held)
        run(release);
    while (next_ < steps_.size() && steps_[next_].vblank <= clock_) {
        const PadStep step = steps_[next_++];
        run(step);
        // The game sleeps while the console is away and counts no blanks: what the script
        // does until the return happens now, and both switch requests are made before the
        // switch runs.
        if (step.action == PadStep::Action::away) {
            // Steps after an away run now regardless of their blank numbers, up to and including
            // the next return, or to the end of the script if there is none.
            while (next_ < steps_.size()) {
                const PadStep later = steps_[next_++];
                run(later);
                if (later.action == PadStep::Action::back)
                    break;
            }
        }
    }
}

void PadScriptPlayer::run(const PadStep& step) {
    // A tap release whose press no poll has read yet waits in heldReleases_ and is tried at the
    // next blank.
    if (step.afterPoll && !seen(step)) {
        heldReleases_.push_back(step);
        return;
    }
    // A press records the pad's poll count, which seen() compares against for the button's tap
    // release. Parsed numbers are 0..31, so the mask does not change them.
    if (step.action == PadStep::Action::press && step.pad >= 0 && step.pad < 2)
        pollsAtPress_[step.pad][step.number & 31] = target_.polls(step.pad);
    target_.apply(step);
}

// A poll after the press has read every event sent before it, the press among them. A pad
// nobody polls cannot see it, so there the release is not held.
bool PadScriptPlayer::seen(const PadStep& release) {
    // A pad outside 0..1, or one with no counted descriptor, has its release run at once.
    if (release.pad < 0 || release.pad >= 2 || !target_.countsPolls(release.pad))
        return true;
    // If the press happened at 7 polls, the release waits until the pad reports 8.
    return target_.polls(release.pad) > pollsAtPress_[release.pad][release.number & 31];
}

void PadScriptRun::ConsoleTarget::apply(const PadStep& step) {
    switch (step.action) {
        case PadStep::Action::press:
        case PadStep::Action::release:
            // The script holds buttons as its own source, so keys and controller buttons held at
            // the same time stay down when the script releases.
            pads_.setButton(PadSource::script, step.pad, step.number,
                            step.action == PadStep::Action::press);
            break;
        case PadStep::Action::axis:
            pads_.setAxis(PadSource::script, step.pad, step.number, step.value);
            break;
        case PadStep::Action::away:
            // A refused switch is only reported; the step is used up and not tried again.
            if (!vc::requestSwitchAway())
                std::fprintf(stderr,
                             "blockbreak: pad script: the console cannot switch away now\n");
            break;
        case PadStep::Action::back:
            if (!vc::requestReturn())
                std::fprintf(stderr, "blockbreak: pad script: the console is not away\n");
            break;
    }
}

uint64_t PadScriptRun::ConsoleTarget::polls(int pad) {
    return pads_.polls(pad);
}

bool PadScriptRun::ConsoleTarget::countsPolls(int pad) {
    return pads_.countsPolls(pad);
}

PadScriptRun::PadScriptRun(std::vector<PadStep> steps, PadDevice& pads)
    : target_(pads), player_(std::move(steps), target_) {}

std::unique_ptr<PadScriptRun> PadScriptRun::start(const std::string& path, PadDevice& pads,
                                                  VblankListeners& vblanks) {
    // Opening at the end lets tellg give the file's size, which is checked before anything is
    // read.
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        std::fprintf(stderr, "blockbreak: cannot read pad script %s\n", path.c_str());
        return nullptr;
    }
    const std::streamoff size = file.tellg();
    // tellg gives -1 when the position cannot be told, which is refused like a file that is too
    // large.
    if (size < 0 || static_cast<std::size_t>(size) > kMaxScriptBytes) {
        std::fprintf(stderr, "blockbreak: pad script %s is not a file of at most %zu bytes\n",
                     path.c_str(), kMaxScriptBytes);
        return nullptr;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    file.seekg(0);
    file.read(text.data(), size);
    // The text is cut to the bytes actually read, in case the read stopped short of the size.
    text.resize(static_cast<std::size_t>(file.gcount()));
    PadScript script = parsePadScript(text);
    // Faulty lines are only reported; the steps of every good line are still played.
    for (const auto& error : script.errors) {
        std::fprintf(stderr, "blockbreak: pad script %s %s (line skipped)\n", path.c_str(),
                     error.c_str());
    }
    auto run = std::make_unique<PadScriptRun>(std::move(script.steps), pads);
    // The player lives in the heap object run owns, so its address stays the same after the
    // pointer is returned.
    vblanks.add([player = &run->player_](uint64_t) {
        // A switch away and its return are both asked for before the switch can run.
        vc::DeferSwitch hold;
        player->onVblank();
    });
    return run;
}

}  // namespace console::devices
