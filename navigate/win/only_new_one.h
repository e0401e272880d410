// TOnlyNewOne: keeps one window per caption. A new window takes over the place and
// size of an earlier top-level window with the caption it searches for, and asks that
// window to close.
#pragma once

#include <windows.h>

#include <string>

namespace navigate {

class OnlyNewOne {
public:
    explicit OnlyNewOne(HWND owner) : owner_(owner) {}

    bool Auto() const { return auto_; }
    void SetAuto(bool value) { auto_ = value; }
    const std::wstring& SearchTitle() const { return searchTitle_; }
    void SetSearchTitle(std::wstring title) { searchTitle_ = std::move(title); }
    bool foundPrevious() const { return foundPrevious_; }
    // The earlier window was maximised (or minimised from maximised): the owner follows.
    bool previousMaximised() const { return previousMaximised_; }

    // The owner has been built: searches for its own caption when Auto is on.
    void Loaded();
    // An empty search title never matches: a window is not closed merely because it
    // has no caption. A minimised or maximised earlier window gives its normal
    // rectangle; the window counts as found only when a rectangle was read.
    void ClosePrevious();

private:
    HWND owner_;
    bool auto_ = true;
    std::wstring searchTitle_;
    bool foundPrevious_ = false;
    bool previousMaximised_ = false;
};

}  // namespace navigate
