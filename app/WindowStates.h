#pragma once
// The window's control groups and the states that switch them on and off as the list fills,
// converts, pauses, stops and finishes. Plain data, so the rules can be checked without a window.

#include <array>
#include <string_view>

namespace appstate {

enum class Group { Add, Remove, Rename, Clear, Start, Stop, Pause, Resume, Settings };
constexpr int kGroupCount = 9;

// Stopped enables what Ready does: a run ended by Stop gets no final report, so the window
// goes back to a list with rows at once. Adding lasts while added files are being probed: the
// list can be edited (Clear also ends the add) but not added to or converted.
enum class WindowState { Empty, Ready, Converting, Paused, Stopped, Finished, Adding };
constexpr int kStateCount = 7;

// A group's tool button and its menu items; every state enables or disables them together.
struct GroupEnable {
    bool tool = false;
    bool menu = false;
    bool operator==(const GroupEnable&) const = default;
};

using GroupStates = std::array<GroupEnable, kGroupCount>;

// The enabled set after entering `state` from `current`: groups the state leaves alone
// ("as before", "unchanged") keep what they had.
GroupStates enter(WindowState state, const GroupStates& current);

std::string_view groupName(Group g);
std::string_view stateName(WindowState s);

inline GroupEnable& at(GroupStates& s, Group g) {
    return s[static_cast<std::size_t>(g)];
}
inline const GroupEnable& at(const GroupStates& s, Group g) {
    return s[static_cast<std::size_t>(g)];
}

} // namespace appstate
