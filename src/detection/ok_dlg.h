// The detection library's modal prompt: a message and a caption over one OK button.
#pragma once

#include <chrono>
#include <string>

#include "detection/host_services.h"

namespace detection {

// Template 138: a system-modal pop-up whose caption and static control 1009 are set when it
// opens. It has no parent window.
class COkDlg {
  public:
    COkDlg(std::string message, std::string caption,
           std::chrono::milliseconds handOverLimit = DetectionWaits().promptHandOver)
        : m_strMessage(std::move(message)),
          m_strCaption(std::move(caption)),
          m_handOverLimit(handOverLimit) {}
    // Shows the dialog and returns once the user has closed it. Where the dialog belongs to
    // a loop on another thread (Linux: a GTK host's main loop), that loop has
    // `handOverLimit` to take it up; past that the prompt is withdrawn unseen and this
    // returns false, as it does where there is no display. True when it was shown.
    bool DoModal();

  private:
    std::string m_strMessage;  // 8-bit text in the system's code page
    std::string m_strCaption;
    std::chrono::milliseconds m_handOverLimit;  // unused where the dialog runs on this thread
};

}  // namespace detection
