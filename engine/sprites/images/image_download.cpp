/*
 * Starts image downloads and reads what they brought. ImageDownload_Start hands the request to the
 * installed HTTP hook; ImageDownload_Finish later turns the ended request into an ImageDownload
 * and an event map.
 */
#include "engine/sprites/images/image_download.h"

#include <algorithm>

#include "engine/core/system/console.h"
#include "engine/ds/ds_services.h"
#include "engine/sprites/codec/image_codec.h"

bool ImageDownload_IsAddress(const std::string& name) {
    return name.rfind("http://", 0) == 0 || name.rfind("https://", 0) == 0;
}

bool ImageDownload_Start(const std::string& address, AsyncProcessFn completion, AsyncCleanupFn cleanup,
                         void* record) {
    if (g_AsyncHttpHooks.get != nullptr && g_AsyncHttpHooks.get(address.c_str(), completion, cleanup, record))
        return true;
    // No request took the record over, so a temporary context carries it to the cleanup callback.
    // After a false return the caller must not use the record.
    HTTP_REQ_CONTEXT orphan;
    orphan.user_data = record;
    cleanup(&orphan);
    return false;
}

bool ImageDownload::LooksLikeImage() const {
    return ImageCodec_IsJPEG(data, size) || ImageCodec_IsGIF(data, size) || ImageCodec_IsPNG(data, size);
}

// The address and data point into the request, so the result must not outlive it. A missing buffer
// or a negative byte count gives size 0 and so status -1.
ImageDownload ImageDownload_Finish(HTTP_REQ_CONTEXT* request, int32_t slot, int32_t* map_id) {
    const auto* r = static_cast<const AsyncRequest*>(request);
    ImageDownload d;
    d.address = r->url != nullptr ? r->url : "";
    d.http_status = r->http_status;
    d.data = reinterpret_cast<const uint8_t*>(r->receive_buffer);
    d.size = r->receive_buffer != nullptr ? size_t(std::max(r->bytes_received, 0)) : 0;
    *map_id = DsMap_CreateFromPairs({
        {"filename", 0, d.address},
        {"id", double(slot), nullptr},
        {"http_status", double(d.http_status), nullptr},
        {"status", d.size == 0 ? -1.0 : 0.0, nullptr},
    });
    return d;
}

void ImageDownload_ReportUndecoded(const ImageDownload& download) {
    g_DebugConsole->Output("Failed to decode data in Sprite_Add %s\n", download.address);
}
