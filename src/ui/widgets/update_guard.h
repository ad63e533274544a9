#pragma once
// upd_in_progress: set while the program itself fills controls, so that the
// change, click and exit handlers of those controls do nothing (a control
// filled by the program, or losing the focus because filling disabled it,
// must not store into the configuration). Every routine that fills controls
// sets it and restores the value it found. User-interface thread only.

extern bool upd_in_progress;

// Sets upd_in_progress for its lifetime and restores it afterwards.
class update_scope {
public:
    update_scope()
        : was_(upd_in_progress)
    {
        upd_in_progress = true;
    }
    ~update_scope() { upd_in_progress = was_; }
    update_scope(const update_scope&) = delete;
    update_scope& operator=(const update_scope&) = delete;

private:
    bool was_;
};
