#pragma once
// The update's progress on the main window's taskbar button (ITaskbarList3). The taskbar takes it
// only once it has made the button, which it announces with the registered message
// "TaskbarButtonCreated"; what the program showed before that is shown then. Where there is no
// such taskbar (an older shell, Wine), nothing shows and nothing fails.

#include <windows.h>

#include <shobjidl.h>

#include "core/platform.h"

namespace vigie::win32 {

class TaskbarProgress {
  public:
    TaskbarProgress();
    ~TaskbarProgress();
    TaskbarProgress(const TaskbarProgress&) = delete;
    TaskbarProgress& operator=(const TaskbarProgress&) = delete;

    // The message the taskbar sends to the window when its button exists (again, after Explorer
    // restarted); 0 if it cannot be registered.
    UINT buttonCreatedMessage() const { return buttonCreated_; }
    // The window's button exists: the taskbar list is made (COM must be initialised on this
    // thread, apartment-threaded) and shows the last state.
    void buttonCreated(HWND window);
    void show(TaskbarState state, int percent);

  private:
    void apply();

    UINT buttonCreated_ = 0;
    HWND window_ = nullptr;
    ITaskbarList3* list_ = nullptr;
    TaskbarState state_ = TaskbarState::None;
    int percent_ = 0;
};

}  // namespace vigie::win32
