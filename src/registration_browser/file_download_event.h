// The browser control's FileDownload event comes in two forms, depending on the control's
// version: before Windows XP SP2 it has one argument (&cancel); later versions add an
// active-document flag before it and also raise the event for ordinary page loads, with that
// flag set. Only a real file (no flag, or the flag clear) may be taken over as a provisioning
// file.
#pragma once

namespace panoryx {

enum class FileDownloadKind {
    Unknown,   // an argument count of neither form: leave the event alone
    PageLoad,  // a page the control shows itself
    File,      // a file to download
};

// The kind of a FileDownload event with `argumentCount` arguments; `activeDocument` is the flag
// of the two-argument form (ignored for the one-argument form, which has none).
FileDownloadKind ClassifyFileDownload(unsigned argumentCount, bool activeDocument);

}  // namespace panoryx
