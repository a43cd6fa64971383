#pragma once
// The main window's answers to the numbered messages, shared by every host: a host supplies
// the panes through the On... hooks and inherits the rules that do not depend on the toolkit
// (16-bit progress ranges, positions of 0 and below ignored, texts read from the state).

#include <filesystem>
#include <string>

#include "core/ConverterState.h"
#include "core/HostPort.h"

namespace tarnwick {

class WindowHost : public HostPort {
  public:
    explicit WindowHost(ConverterState& state) : state_(state) {}

    std::int64_t Send(WindowMessage message, std::uint64_t wParam = 0,
                      std::int64_t lParam = 0) override;

    ConverterState& State() { return state_; }

  protected:
    virtual void OnLogLine(const std::string& line) = 0;
    virtual void OnCaptionChanged(const std::string& caption) = 0;
    virtual void OnProgressRange(int low, int high) = 0;
    virtual void OnProgressPosition(int position) = 0;
    virtual void OnShowOutputTab(int tab) = 0;
    virtual void OnPreviewPage(const std::filesystem::path& page) = 0;
    // A click on a tree label or a list row; the default does nothing (hosts without panes).
    virtual std::int64_t OnTreeItemChosen(std::uint64_t hitFlags, TreeItem item);
    virtual std::int64_t OnMessageChosen(std::uint64_t row);

  private:
    ConverterState& state_;
};

}  // namespace tarnwick
