/*
 * Remembers the last requested taskbar state and percentage, and pushes them to the window's
 * taskbar button through ITaskbarList3 once that button exists. show() may come first;
 * buttonCreated() binds the window, makes the list once, and replays what was stored.
 */
#include "app/win32/taskbar_progress.h"

#include <algorithm>

namespace vigie::win32 {

TaskbarProgress::TaskbarProgress()
    : buttonCreated_(::RegisterWindowMessageW(L"TaskbarButtonCreated")) {}

TaskbarProgress::~TaskbarProgress() {
    if (list_)
        list_->Release();
}

void TaskbarProgress::buttonCreated(HWND window) {
    window_ = window;
    // Later announcements, such as after Explorer restarts, reuse the list and only re-apply the
    // state.
    if (!list_) {
        ITaskbarList3* list = nullptr;
        if (FAILED(::CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_ITaskbarList3, reinterpret_cast<void**>(&list))))
            return;
        // A list that cannot be initialised must not be used.
        if (FAILED(list->HrInit())) {
            list->Release();
            return;
        }
        list_ = list;
    }
    apply();
}

void TaskbarProgress::show(TaskbarState state, int percent) {
    state_ = state;
    // 140 becomes 100 and -5 becomes 0, so the value never exceeds the total of 100 passed below.
    percent_ = std::clamp(percent, 0, 100);
    apply();
}

void TaskbarProgress::apply() {
    // Until the button exists, show() only stores the values.
    if (!list_ || !window_)
        return;
    // Failures change nothing the user needs: the window's own bar shows the same.
    switch (state_) {
        case TaskbarState::None:
            list_->SetProgressState(window_, TBPF_NOPROGRESS);
            break;
        case TaskbarState::Normal:
        case TaskbarState::Error:
            list_->SetProgressState(window_,
                                    state_ == TaskbarState::Error ? TBPF_ERROR : TBPF_NORMAL);
            list_->SetProgressValue(window_, static_cast<ULONGLONG>(percent_), 100);
            break;
    }
}

}  // namespace vigie::win32
