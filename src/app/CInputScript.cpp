/*
 * Parses headless input scripts into a frame-ordered event list and plays them back one frame at a
 * time. Parse turns each line into one or two SEvent records and checks every number against its
 * range. The first bad line rejects the whole script; otherwise the list is stably sorted by
 * frame. Deliver keeps a cursor into that list, so frames must be delivered in increasing order.
 * It writes each event into the input devices or hands it to the wheel and window-button
 * callbacks.
 */
#include "app/CInputScript.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <sstream>

#include "platform/CInputDevices.h"

namespace orvinta {

namespace {

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    // Everything from the first '#' on is dropped. The rest splits on whitespace, which also
    // swallows the trailing carriage return of CRLF lines.
    std::istringstream in(line.substr(0, line.find('#')));
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// Accepts only a decimal that fills the whole string and lies within [low, high]. from_chars takes
// no leading '+' or spaces, and ptr == end refuses trailing characters as in '12x'.
template <class T> bool Number(const std::string& text, T& value, T low, T high) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && value >= low && value <= high;
}

bool Coordinate(const std::string& text, float& value) {
    // Coordinates are whole game points within plus or minus one million; '1.5' fails because '.5'
    // is left unread.
    int32_t v = 0;
    if (!Number<int32_t>(text, v, -1000000, 1000000))
        return false;
    value = static_cast<float>(v);
    return true;
}

} // namespace

std::optional<CInputScript> CInputScript::Parse(const std::string& text, std::string& error) {
    CInputScript script;
    std::istringstream in(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(in, line)) {
        ++lineNumber;
        const std::vector<std::string> w = Words(line);
        if (w.empty())
            continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(lineNumber) + ": " + why + " ('" + line + "')";
            return std::nullopt;
        };
        SEvent e;
        // Frames are capped at 2^40, so a click's release frame F + 1 cannot overflow.
        if (!Number<int64_t>(w[0], e.frame, 1, int64_t(1) << 40))
            return fail("the frame number (from 1) is missing");
        if (w.size() < 2)
            return fail("no event");
        const std::string& name = w[1];
        const size_t args = w.size() - 2;
        if (name == "click" || name == "rclick") {
            if (args != 2 || !Coordinate(w[2], e.x) || !Coordinate(w[3], e.y))
                return fail(name + " takes X Y");
            // A click becomes two events. The press is stored here, and the release with the same
            // point is stored one frame later by the push after the chain. The code is 1 for click
            // and 2 for rclick, written to the devices as key codes.
            e.kind = SEvent::Press;
            e.code = name == "click" ? 1 : 2;
            e.hasPoint = true;
            script.m_events.push_back(e);
            e.kind = SEvent::Release;
            e.frame += 1;
        } else if (name == "move") {
            if (args != 2 || !Coordinate(w[2], e.x) || !Coordinate(w[3], e.y))
                return fail("move takes X Y");
            e.kind = SEvent::Move;
        } else if (name == "down" || name == "up") {
            // Key codes go through the same SetKey path as the mouse buttons of click and rclick.
            if (args != 1 || !Number(w[2], e.code, 1, 255))
                return fail(name + " takes a virtual-key code 1-255");
            e.kind = name == "down" ? SEvent::Press : SEvent::Release;
        } else if (name == "wheel") {
            if (args != 1 || !Number<int32_t>(w[2], e.value, -100, 100) || e.value == 0)
                return fail("wheel takes a non-zero notch count -100..100");
            e.kind = SEvent::Wheel;
        } else if (name == "pad") {
            const std::string what = args >= 1 ? w[2] : std::string();
            if (what == "down" || what == "up") {
                if (args != 2 || !Number(w[3], e.code, 0, 31))
                    return fail("pad " + what + " takes a button 0-31");
                e.kind = SEvent::PadButton;
                e.value = what == "down" ? 1 : 0;
            } else if (what == "axis") {
                if (args != 3 || !Number(w[3], e.code, 0, 7) || !Number<int32_t>(w[4], e.value, -1000, 1000))
                    return fail("pad axis takes an axis 0-7 and a value -1000..1000");
                e.kind = SEvent::PadAxis;
            } else if (what == "hat") {
                if (args != 3 || !Number(w[3], e.code, 0, 3) || !Number<int32_t>(w[4], e.value, 0, 65535))
                    return fail("pad hat takes a hat 0-3 and hundredths of a degree 0-35999 or 65535");
                // The range check lets values up to 65535 through, so 36000-65534 are refused
                // here; 65535 stays the only value past a full turn.
                if (e.value >= 36000 && e.value != 65535)
                    return fail("pad hat takes a hat 0-3 and hundredths of a degree 0-35999 or 65535");
                e.kind = SEvent::PadHat;
            } else if (what == "unplug") {
                if (args != 1)
                    return fail("pad unplug takes nothing more");
                e.kind = SEvent::PadUnplug;
            } else {
                return fail("pad takes down, up, axis, hat or unplug");
            }
        } else if (name == "button") {
            if (args != 1 || !Number(w[2], e.code, 0, 2))
                return fail("button takes 0 (close), 1 (maximise) or 2 (minimise)");
            e.kind = SEvent::WindowButton;
        } else {
            return fail("unknown event '" + name + "'");
        }
        script.m_events.push_back(e);
    }
    // A stable sort keeps events of one frame in file order, and a click's release keeps its
    // line's place. So with '121 move' written after '120 click', frame 121 releases first and
    // then moves.
    std::stable_sort(script.m_events.begin(), script.m_events.end(),
                     [](const SEvent& a, const SEvent& b) { return a.frame < b.frame; });
    return script;
}

std::optional<CInputScript> CInputScript::Load(const std::string& hostPath, std::string& error) {
    // Read in binary so the bytes reach Parse unchanged.
    std::ifstream in(hostPath, std::ios::binary);
    if (!in) {
        error = "cannot read " + hostPath;
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::optional<CInputScript> script = Parse(text.str(), error);
    if (!script)
        error = hostPath + ": " + error;
    return script;
}

void CInputScript::Deliver(int64_t frame, const STargets& targets) {
    CInputDevices& devices = *targets.devices;
    auto moveTo = [&](const SEvent& e) {
        int x = 0, y = 0;
        targets.toWindow(e.x, e.y, x, y);
        devices.SetCursor(x, y);
    };
    // Events of frames that were skipped (the run started later) are dropped.
    while (m_next < m_events.size() && m_events[m_next].frame < frame)
        ++m_next;
    // Only events of exactly this frame are delivered; m_next is left on the first later event for
    // the next call.
    for (; m_next < m_events.size() && m_events[m_next].frame == frame; ++m_next) {
        const SEvent& e = m_events[m_next];
        switch (e.kind) {
        case SEvent::Press:
        case SEvent::Release:
            if (e.hasPoint)
                moveTo(e);
            devices.SetKey(e.code, e.kind == SEvent::Press);
            break;
        case SEvent::Move:
            moveTo(e);
            break;
        case SEvent::Wheel:
            // Each notch is one callback: wheel 3 calls it three times with 136, and wheel -2
            // calls it twice with 137. Without a wheel callback the notches are dropped.
            for (int i = 0; i < std::abs(e.value); ++i)
                if (targets.wheel)
                    targets.wheel(e.value > 0 ? 136 : 137);
            break;
        case SEvent::PadButton:
            // A pressed button is stored as 0x80 and a released one as 0.
            devices.EditPad().buttons[size_t(e.code)] = e.value ? 0x80 : 0;
            break;
        case SEvent::PadAxis:
            devices.EditPad().axes[size_t(e.code)] = e.value;
            break;
        case SEvent::PadHat:
            devices.EditPad().hats[size_t(e.code)] = static_cast<uint32_t>(e.value);
            break;
        case SEvent::PadUnplug:
            devices.RemovePad();
            break;
        case SEvent::WindowButton:
            if (targets.windowButton)
                targets.windowButton(e.code);
            break;
        }
    }
}

} // namespace orvinta
