/*
 * Turns each window state into the enabled set of the nine control groups through one table.
 * enter() starts from the groups' current flags and, for each group, switches the tool button and
 * menu off, switches them on, or leaves them as they were. groupName and stateName give printable
 * names in enumerator order.
 */
#include "WindowStates.h"

namespace appstate {
namespace {

// Keep leaves a group's tool and menu flags exactly as the previous state left them, even where
// the two differ.
enum class E { Off, On, Keep };

// Rows: states; columns: Add, Remove, Rename, Clear, Start, Stop, Pause, Resume, Settings.
constexpr E kTable[kStateCount][kGroupCount] = {
    /* Empty      */ {E::On, E::Off, E::Off, E::Off, E::Off, E::Off, E::Off, E::Off, E::On},
    /* Ready      */ {E::On, E::On, E::On, E::On, E::On, E::Off, E::Off, E::Off, E::On},
    /* Converting */ {E::Off, E::Off, E::Off, E::Off, E::Off, E::On, E::On, E::Off, E::Off},
    /* Paused     */ {E::Off, E::Off, E::Off, E::Off, E::Off, E::On, E::Off, E::On, E::Off},
    /* Stopped    */ {E::On, E::On, E::On, E::On, E::On, E::Off, E::Off, E::Off, E::On},
    /* Finished   */ {E::Off, E::Off, E::Off, E::On, E::Keep, E::Off, E::Off, E::Off, E::On},
    /* Adding     */ {E::Off, E::Keep, E::Keep, E::On, E::Off, E::Off, E::Off, E::Off, E::On},
};

} // namespace

// Example: from Ready (all groups on but Stop, Pause and Resume), entering Finished turns Add off
// and keeps Start on; from Empty, the same state keeps Start off. The state indexes the table
// directly, so it must be one of the seven enumerators.
GroupStates enter(WindowState state, const GroupStates& current) {
    GroupStates next = current;
    const auto& row = kTable[static_cast<int>(state)];
    for (int g = 0; g < kGroupCount; ++g) {
        auto& slot = next[static_cast<std::size_t>(g)];
        switch (row[g]) {
        case E::Off:
            slot = {false, false};
            break;
        case E::On:
            slot = {true, true};
            break;
        case E::Keep:
            break;
        }
    }
    return next;
}

std::string_view groupName(Group g) {
    constexpr std::string_view names[kGroupCount] = {"Add",  "Remove", "Rename", "Clear",   "Start",
                                                     "Stop", "Pause",  "Resume", "Settings"};
    return names[static_cast<int>(g)];
}

std::string_view stateName(WindowState s) {
    constexpr std::string_view names[kStateCount] = {"Empty",   "Ready",    "Converting", "Paused",
                                                     "Stopped", "Finished", "Adding"};
    return names[static_cast<int>(s)];
}

} // namespace appstate
