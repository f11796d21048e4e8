// Opening an address with the user's default handler, and what the browser of this OS needs.
#pragma once

#include <string>

namespace platform {

// Opens `address` with the user's default handler, shown maximised, `ownerWindow` (may be
// null) as owner: ShellExecuteA "open" on Windows, xdg-open started without a shell on Linux.
// True when the handler was started; callers may ignore it.
bool OpenWithDefaultHandler(const std::string& address, void* ownerWindow);

// True where the default browser runs a first-use connection wizard that a launcher must mark
// as completed before it opens a page (Windows); false where no such wizard exists (Linux).
bool BrowserHasConnectionWizard();

}  // namespace platform
