#pragma once
// Commands by id. Every object that can handle a command (an application,
// a main window, a child frame, a document, a view) is a CommandTarget with
// a table of handlers registered once per object. The main window routes a
// command through its targets in a fixed order (view, document, child
// frame, main window, application); the first target with a handler runs
// it, and the same target's update handler decides whether the command is
// enabled and checked.
#include <functional>
#include <unordered_map>

namespace keq::ui {

struct CommandState {
    bool enabled = true;
    bool checkable = false;
    bool checked = false;
};

class CommandTarget {
public:
    using Handler = std::function<void()>;
    using UpdateHandler = std::function<void(CommandState&)>;

    virtual ~CommandTarget() = default;

    bool handles(int id) const { return handlers_.count(id) != 0; }
    // Runs the handler; false when this target has none for `id`.
    bool runCommand(int id);
    // Runs the handler only while the update handler enables the command,
    // as the menus and keys do; false when it did not run.
    bool runIfEnabled(int id);
    // Fills `state` from the update handler (enabled when there is none);
    // false when this target does not handle `id`.
    bool updateCommand(int id, CommandState& state) const;

protected:
    void onCommand(int id, Handler run, UpdateHandler update = {});
    void onCommandRange(int first, int last, std::function<void(int)> run,
                        std::function<void(int, CommandState&)> update = {});

private:
    struct Entry {
        Handler run;
        UpdateHandler update;
    };
    std::unordered_map<int, Entry> handlers_;
};

} // namespace keq::ui
