#include "registration_browser/file_download_event.h"

namespace panoryx {

FileDownloadKind ClassifyFileDownload(unsigned argumentCount, bool activeDocument) {
    switch (argumentCount) {
        case 1:  // (&cancel): every event is a download
            return FileDownloadKind::File;
        case 2:  // (active document, &cancel)
            return activeDocument ? FileDownloadKind::PageLoad : FileDownloadKind::File;
        default:
            return FileDownloadKind::Unknown;
    }
}

}  // namespace panoryx
