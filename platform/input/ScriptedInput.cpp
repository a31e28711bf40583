/*
 * Plays a timeline of commands into the input state. Events come from parse, which checks each
 * line, or from at and atTime, which append them as given. Each sample clears the old edges,
 * releases what an earlier tap or key command left pressed, and then applies the due events in
 * list order. The done flags run parallel to the event list, so an event fires once.
 */
#include "platform/input/ScriptedInput.h"

#include "platform/core/Error.h"
#include "platform/core/InputFiles.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace sk {

namespace {

// Reads "2.5s" as a time, and "f120" or "120" as frame 120. For a time, the number has to stop
// right before the final s.
bool parseWhen(const std::string& w, ScriptedInput::Event& e) {
    if (w.empty()) {
        return false;
    }
    char* end = nullptr;
    if (w.back() == 's') {
        e.atTime = true;
        e.time = std::strtod(w.c_str(), &end);
        return end == w.c_str() + w.size() - 1;
    }
    const char* start = w.c_str() + (w[0] == 'f' ? 1 : 0);
    e.frame = std::strtoll(start, &end, 10);
    // The first test refuses a lone "f", which has no digits; the second refuses trailing text, as
    // in "12x".
    return end != start && *end == '\0';
}

size_t arity(const std::string& c) {
    if (c == "tilt") {
        return 3;
    }
    if (c == "tap" || c == "down" || c == "move" || c == "up") {
        return 2;
    }
    if (c == "key" || c == "keydown" || c == "keyup") {
        return 1;
    }
    if (c == "quit") {
        return 0;
    }
    // The largest size_t equals no real argument count, so an unknown command fails the same check
    // as a wrong number of arguments.
    return static_cast<size_t>(-1);
}

// A percentage is taken of the given extent: "50%" of 1280 is 640. The conversion stops at the
// percent sign by itself.
float coord(const std::string& s, float extent) {
    if (!s.empty() && s.back() == '%') {
        return std::strtof(s.c_str(), nullptr) / 100.f * extent;
    }
    return std::strtof(s.c_str(), nullptr);
}

} // namespace

ScriptedInput ScriptedInput::parse(std::string_view text) {
    ScriptedInput in;
    std::istringstream lines{std::string(text)};
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // The comment is cut before the words are read, so a line with only a comment counts as
        // blank. Such lines still advance the line number used in errors.
        if (auto hash = line.find('#'); hash != std::string::npos) {
            line.resize(hash);
        }
        std::istringstream words(line);
        std::string when, command;
        if (!(words >> when)) {
            continue;
        }
        Event e;
        if (!parseWhen(when, e) || !(words >> command)) {
            throw ConfigurationError("input script line " + std::to_string(number) + ": cannot read '" +
                                     line + "'");
        }
        e.command = command;
        for (std::string a; words >> a;) {
            e.args.push_back(a);
        }
        // The @NAME form has one argument where tap and down otherwise need two, so it bypasses
        // the count check. A bare "@" does not qualify.
        const bool named = (command == "tap" || command == "down") && e.args.size() == 1 &&
                           e.args[0].size() > 1 && e.args[0][0] == '@';
        if (!named && arity(command) != e.args.size()) {
            throw ConfigurationError("input script line " + std::to_string(number) + ": '" + command +
                                     "' with " + std::to_string(e.args.size()) + " arguments");
        }
        // The count check above has made sure that a key command has its one argument, so args[0]
        // exists here.
        if ((command == "key" || command == "keydown" || command == "keyup") &&
            keyFromName(e.args[0]) == Key::Count) {
            throw ConfigurationError("input script line " + std::to_string(number) + ": unknown key '" +
                                     e.args[0] + "'");
        }
        in.m_events.push_back(std::move(e));
    }
    in.m_done.assign(in.m_events.size(), false);
    return in;
}

ScriptedInput ScriptedInput::load(const std::string& path) {
    std::string text, why;
    if (!readRegularFile(path, kMaxFileBytes, text, why)) {
        throw IoError("cannot read input script " + why);
    }
    return parse(text);
}

// Nothing is checked here: apply indexes the arguments directly, so the caller must pass as many
// as the command takes. The done flag is added together with the event to keep both lists the same
// length.
ScriptedInput& ScriptedInput::at(int64_t frame, std::string command, std::vector<std::string> args) {
    Event e;
    e.frame = frame;
    e.command = std::move(command);
    e.args = std::move(args);
    m_events.push_back(std::move(e));
    m_done.push_back(false);
    return *this;
}

ScriptedInput& ScriptedInput::atTime(double seconds, std::string command, std::vector<std::string> args) {
    Event e;
    e.atTime = true;
    e.time = seconds;
    e.command = std::move(command);
    e.args = std::move(args);
    m_events.push_back(std::move(e));
    m_done.push_back(false);
    return *this;
}

void ScriptedInput::sample(InputState& state, int64_t frame, double time, Vec2 screen) {
    // Must come first: it wipes the edges, and the releases below have to leave theirs for this
    // frame to see.
    state.beginFrame();
    if (m_releasePointer) {
        state.setPointer(false, state.pointerPosition);
        m_releasePointer = false;
    }
    for (Key k : m_releaseKeys) {
        state.setKey(k, false);
    }
    m_releaseKeys.clear();
    for (size_t i = 0; i < m_events.size(); ++i) {
        const Event& e = m_events[i];
        if (m_done[i]) {
            continue;
        }
        // An event whose frame or time was skipped still fires at the next sample. The small slack
        // absorbs rounding in the clock: 2.4999999999 already counts as 2.5.
        const bool due = e.atTime ? time + 1e-9 >= e.time : frame >= e.frame;
        if (due) {
            // Marked before it is applied, so a named target that is not found is not tried again
            // on later frames.
            m_done[i] = true;
            apply(e, state, screen);
        }
    }
}

void ScriptedInput::apply(const Event& e, InputState& state, Vec2 screen) {
    const auto& a = e.args;
    if (e.command == "tilt") {
        state.acceleration = {std::strtof(a[0].c_str(), nullptr), std::strtof(a[1].c_str(), nullptr),
                              std::strtof(a[2].c_str(), nullptr)};
    } else if (e.command == "tap" || e.command == "down") {
        std::optional<Vec2> at;
        if (a.size() == 1) {
            // The name is passed without its "@". With no locator set, the command presses
            // nothing.
            at = m_locate ? m_locate(std::string_view(a[0]).substr(1)) : std::nullopt;
        } else {
            at = Vec2{coord(a[0], screen.x), coord(a[1], screen.y)};
        }
        if (!at) {
            return;
        }
        state.setPointer(true, *at);
        // A tap asks for a release at the next sample; a down leaves the pointer held until an up,
        // and also withdraws a release that an earlier tap in this frame asked for.
        m_releasePointer = e.command == "tap";
    } else if (e.command == "move") {
        // Passing on the current held state makes this a drag while pressed and a plain change of
        // position otherwise, with no edge in either case.
        state.setPointer(state.pointerHeld(), {coord(a[0], screen.x), coord(a[1], screen.y)});
    } else if (e.command == "up") {
        state.setPointer(false, {coord(a[0], screen.x), coord(a[1], screen.y)});
    } else if (e.command == "key") {
        state.setKey(keyFromName(a[0]), true);
        // Listing a key twice does no harm, since the second release finds it already up.
        m_releaseKeys.push_back(keyFromName(a[0]));
    } else if (e.command == "keydown") {
        state.setKey(keyFromName(a[0]), true);
    } else if (e.command == "keyup") {
        state.setKey(keyFromName(a[0]), false);
    } else if (e.command == "quit") {
        m_quit = true;
    }
}

} // namespace sk
