// The portable part of the launcher's windows: the launch handler and the texts they show.
#include "launcher/dialogs.h"

#include "common/localized_text.h"
#include "platform/text_encoding.h"

namespace launcher {

// Runs the launch and manages the windows it shows, leaving the drawing to the platform code.
// OnStartLaunch packs the dialog's fields into a request and hands it to a LaunchSequence together
// with this dialog, whose window operations the sequence uses. The wait window exists from
// ShowWaitWindow until DestroyWaitWindow, while a failure window lives only for one modal call.
CConfyrExeDlg::CConfyrExeDlg(LauncherSystem& system, LaunchWaits waits)
    : system_(system), waits_(waits) {}

CConfyrExeDlg::~CConfyrExeDlg() = default;

void CConfyrExeDlg::OnStartLaunch() {
    LaunchRequest request;
    request.language = m_nLanguage;
    request.deviceId = m_szDeviceId;
    request.page = m_szPage;
    request.useAddressLibrary = m_bUseAddressLibrary;
    // The sequence is a member, not a local, so it outlives this handler. The option fields must
    // be set before this call, because the request takes copies of them.
    sequence_ = std::make_unique<LaunchSequence>(*this, system_, waits_);
    sequence_->Run(request);
}

std::string CConfyrExeDlg::AboutMenuText() const {
    return platform::ToDisplayText(system_.LoadText(kTextAboutItem, m_nLanguage),
                                   TextCodePage(m_nLanguage));
}

void CConfyrExeDlg::ShowWaitWindow(const std::string& message, const std::string& caption) {
    // Assigning here also destroys a wait window that is still held, so at most one is kept.
    waitWindow_ = std::make_unique<CModelessDlg>(message, caption, nullptr);
    waitWindow_->Create();
}

void CConfyrExeDlg::RepaintWaitWindow() {
    // Without a wait window this does nothing, so the order of calls is not critical.
    if (waitWindow_) waitWindow_->Repaint();
}

void CConfyrExeDlg::DestroyWaitWindow() {
    if (!waitWindow_) return;
    waitWindow_->DestroyWindow();
    waitWindow_.reset();
}

void CConfyrExeDlg::ShowFailure(const std::string& message, int language) {
    COkDlg failure(message, language, nullptr);
    failure.DoModal();
}

CModelessDlg::CModelessDlg(std::string message, std::string caption, void* parent)
    : m_strMessage(std::move(message)), m_strCaption(std::move(caption)), parent_(parent) {}

CModelessDlg::~CModelessDlg() {
    // Covers an owner that drops the object without closing the window first.
    DestroyWindow();
}

COkDlg::COkDlg(std::string message, int language, void* parent)
    : m_strMessage(std::move(message)), m_nLanguage(language), parent_(parent) {}

std::string COkDlg::Caption() const {
    // Text and code page must come from the same language, or the conversion would misread the
    // bytes.
    return platform::ToDisplayText(common::LoadLocalizedText(kTextFailureTitle, m_nLanguage),
                                   TextCodePage(m_nLanguage));
}

}  // namespace launcher
