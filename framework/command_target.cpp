/*
 * Keeps a per-object map from command id to a run handler and an optional update handler.
 * runIfEnabled asks updateCommand first and runs the handler only when the state comes back
 * enabled.
 */
#include "framework/command_target.h"

namespace keq::ui {

bool CommandTarget::runCommand(int id)
{
    const auto it = handlers_.find(id);
    if (it == handlers_.end())
        return false;
    // The handler may delete this target (Close); copy it first.
    const Handler run = it->second.run;
    if (run)
        run();
    return true;
}

bool CommandTarget::runIfEnabled(int id)
{
    CommandState state;
    if (!updateCommand(id, state) || !state.enabled)
        return false;
    return runCommand(id);
}

bool CommandTarget::updateCommand(int id, CommandState& state) const
{
    const auto it = handlers_.find(id);
    if (it == handlers_.end())
        return false;
    // Reset to defaults before each update, so no state from another command carries over; with no
    // update handler, the command reads as enabled and unchecked.
    state = CommandState{};
    if (it->second.update)
        it->second.update(state);
    return true;
}

void CommandTarget::onCommand(int id, Handler run, UpdateHandler update)
{
    // Registering an id again replaces its earlier handlers.
    handlers_[id] = Entry{std::move(run), std::move(update)};
}

void CommandTarget::onCommandRange(int first, int last, std::function<void(int)> run,
                                   std::function<void(int, CommandState&)> update)
{
    // Both ends are inclusive: first 100 and last 102 register 100, 101 and 102, each handler
    // bound to its own id. A first greater than last registers nothing.
    for (int id = first; id <= last; ++id) {
        UpdateHandler u;
        if (update)
            u = [update, id](CommandState& s) { update(id, s); };
        onCommand(
            id, [run, id] { run(id); }, std::move(u));
    }
}

} // namespace keq::ui
