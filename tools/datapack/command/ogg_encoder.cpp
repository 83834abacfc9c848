/*
 * Turns mono float samples into a complete Ogg Vorbis stream in memory. Samples go to the encoder
 * in blocks, the encoder gives packets, and the stream gathers packets into pages that are
 * appended to the output. A block of zero samples marks the end and lets the encoder release what
 * it still holds.
 */
#include "tools/datapack/command/ogg_encoder.h"

#include <algorithm>

#include <vorbis/vorbisenc.h>

namespace {

constexpr float kQuality = 0.4f;
constexpr int kSerial = 1;
constexpr int kBlock = 1024;

// Copies header and body at once, because the page points into the stream's own storage, which
// later calls reuse.
void Append(const ogg_page& page, std::vector<uint8_t>* out) {
    out->insert(out->end(), page.header, page.header + page.header_len);
    out->insert(out->end(), page.body, page.body + page.body_len);
}

} // namespace

bool OggEncoder_Encode(const std::vector<float>& samples, int32_t rate, std::vector<uint8_t>* out,
                       std::string* error) {
    out->clear();
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, 1, rate, kQuality) != 0) {
        // Only the info exists at this point, so it is all there is to clear.
        vorbis_info_clear(&info);
        *error = "the Vorbis encoder refuses mono at " + std::to_string(rate) + " Hz";
        return false;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_comment_add_tag(&comment, "ENCODER", "rodoro-datapack");
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, kSerial);

    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &header_comment);
    ogg_stream_packetin(&stream, &header_code);
    ogg_page page;
    // Flushing forces the headers out on pages of their own, since Vorbis audio must begin on a
    // fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        Append(page, out);

    size_t at = 0;
    bool ended = false;
    while (!ended) {
        // 2500 samples go in as 1024, 1024, 452 and then 0. Empty input gives 0 at once, after the
        // headers.
        const size_t count = std::min<size_t>(kBlock, samples.size() - at);
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, int(count));
            for (size_t i = 0; i < count; ++i)
                buffer[0][i] = samples[at + i];
            vorbis_analysis_wrote(&dsp, int(count));
            at += count;
        }
        // One block of samples may yield no packet or several, so each stage is drained before
        // more input is given.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    Append(page, out);
                    if (ogg_page_eos(&page) != 0) ended = true;
                }
            }
        }
        if (count == 0 && !ended) {
            // the last packets are out; flush whatever page is left
            while (ogg_stream_flush(&stream, &page) != 0)
                Append(page, out);
            ended = true;
        }
    }
    // Tear down in reverse: the block and the encoder state depend on the info, which goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return true;
}
