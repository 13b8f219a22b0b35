// State that static objects register with. It is made on first use, whatever the order of static
// initialisation, and never destroyed, since a plug-in may call exit() while threads use it.
#pragma once

namespace fwd {

template <class State>
State& lasting() {
    static State* const state = new State;
    return *state;
}

}  // namespace fwd
