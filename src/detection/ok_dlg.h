// The detection library's modal prompt: a message and a caption over one OK button.
#pragma once

#include <string>

namespace detection {

// Template 138: a system-modal pop-up whose caption and static control 1009 are set when it
// opens. It has no parent window.
class COkDlg {
  public:
    COkDlg(std::string message, std::string caption)
        : m_strMessage(std::move(message)), m_strCaption(std::move(caption)) {}
    // Shows the dialog and returns once the user has closed it.
    void DoModal();

  private:
    std::string m_strMessage;  // 8-bit text in the system's code page
    std::string m_strCaption;
};

}  // namespace detection
