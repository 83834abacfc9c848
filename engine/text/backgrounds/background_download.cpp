/*
 * Starts an image transfer with a small heap record that carries the slot index and flags to the
 * completion callback. The callback looks the slot up again by index, since it may have changed
 * meanwhile, and decodes into it; the cleanup function deletes the record.
 */
#include "engine/text/backgrounds/background_download.h"

#include "engine/runner/resources/resource_lists.h"
#include "engine/sprites/images/image_download.h"
#include "engine/text/backgrounds/background.h"

namespace {

struct BackgroundDownload {
    int32_t index = 0;
    uint32_t flags = 0;
};

int32_t BackgroundDownloaded(HTTP_REQ_CONTEXT* request, void* user_data, int32_t* map_id) {
    const auto* record = static_cast<const BackgroundDownload*>(user_data);
    const ImageDownload download = ImageDownload_Finish(request, record->index, map_id);
    CBackground* background = Background_Data(record->index);
    if (!download.Delivered() || background == nullptr) return kOtherImageLoaded;
    // Removing the background colour and keeping the image's own alpha exclude each other, hence
    // !remove as the last argument. Flags of 5 mean remove and preload, without smoothing.
    const bool remove = (record->flags & 1u) != 0;
    if (!download.LooksLikeImage() ||
        !background->SetFromEncoded(download.data, download.size, remove, (record->flags & 2u) != 0,
                                    (record->flags & 4u) != 0, !remove))
        ImageDownload_ReportUndecoded(download);
    return kOtherImageLoaded;
}

void BackgroundDownloadCleanup(HTTP_REQ_CONTEXT* request) {
    delete static_cast<BackgroundDownload*>(request->user_data);
    request->user_data = nullptr;
}

} // namespace

void Background_StartDownload(int32_t index, const std::string& address, uint32_t flags) {
    ImageDownload_Start(address, BackgroundDownloaded, BackgroundDownloadCleanup,
                        new BackgroundDownload{index, flags});
}
