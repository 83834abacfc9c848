// Images downloaded from http and https addresses into sprite and background
// slots. The loader starts a GET with a record of its own as user data; when
// the download has ended, the asynchronous pass calls the loader's
// completion on the main thread, which builds the image-loaded event map
// (Other event 60): "filename" the address, "id" the slot, "http_status" the
// HTTP status code, "status" -1 when nothing was received, else 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/runner/async/async_requests.h"

// A name is an address when it begins with "http://" or "https://" (case as
// written).
bool ImageDownload_IsAddress(const std::string& name);

// Starts the GET; false when no HTTP client can start it, the record then
// deleted by the cleanup callback here.
bool ImageDownload_Start(const std::string& address, AsyncProcessFn completion, AsyncCleanupFn cleanup,
                         void* record);

// What the completion reads of a finished request.
struct ImageDownload {
    const char* address = "";
    int32_t http_status = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    // An answer worth decoding: status 200 and a body.
    bool Delivered() const { return http_status == 200 && size > 0; }
    // The body begins as a JPEG, GIF or PNG file does.
    bool LooksLikeImage() const;
};

// The request's result, and the event map of the slot stored through map_id.
ImageDownload ImageDownload_Finish(HTTP_REQ_CONTEXT* request, int32_t slot, int32_t* map_id);

// "Failed to decode data in Sprite_Add %s\n" on the debug console.
void ImageDownload_ReportUndecoded(const ImageDownload& download);
