/*
 * Plays music by decoding an MP3 completely into 16-bit samples, building a mixer buffer on them
 * and starting a source over that buffer. Each play raises a shared number in g_Player, stamps it
 * on the new file and puts that file last in the list. The volume, state and stop functions look
 * up the last file and act on it while its number equals the shared one. Closing is left to the
 * file's destructor, so dropping a list entry is what silences it and frees its mixer objects.
 */
#include "engine/audio/legacy/mp3_player.h"

#include <mpg123.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"

namespace {

// One opened file: its decoded samples, the mixer buffer over them and the
// source that plays it.
struct OpenFile {
    int32_t alias = 0;
    std::vector<int16_t> samples;
    uint32_t buffer = 0;
    uint32_t source = 0;

    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    // The mixer refuses to change the buffer of a playing or paused source and skips deleting a
    // buffer that is still in use, so the source is stopped, detached and deleted first. The
    // samples are a member and outlive this body, so the buffer goes before its data.
    ~OpenFile() {
        if (source != 0) {
            alSourceStop(source);
            alSourcei(source, al::kBuffer, 0);
            alDeleteSources(1, &source);
        }
        if (buffer != 0) alDeleteBuffers(1, &buffer);
        // Drops an error left by the clean-up, so that the next check does not report it as its
        // own.
        alGetError();
    }
    int32_t State() const {
        // A file without a source counts as stopped.
        int32_t state = al::kStopped;
        if (source != 0) alGetSourcei(source, al::kSourceState, &state);
        return state;
    }
};

struct Decoded {
    std::vector<int16_t> samples;
    long rate = 0;
    int channels = 0;
};

struct Player {
    int32_t alias = 0;
    std::vector<std::unique_ptr<OpenFile>> files; // the current one last
};
Player g_Player;

struct HandleDeleter {
    void operator()(mpg123_handle* h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

// Decodes a whole MP3 image to signed 16-bit samples in the format of its
// first frame; false with the reason when no frame decodes.
bool Decode(const std::string& bytes, Decoded* out, std::string* reason) {
    // The library is initialised on the first call and the result is kept, so a failed
    // initialisation makes every later decode fail with the same reason.
    static const int s_init = mpg123_init();
    if (s_init != MPG123_OK) return (*reason = mpg123_plain_strerror(s_init)), false;
    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> h(mpg123_new(nullptr, &error));
    if (h == nullptr) return (*reason = mpg123_plain_strerror(error)), false;
    mpg123_param(h.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted output formats and then allows 16-bit samples alone, at each rate the
    // library supports. The loop below reads the output as int16_t and depends on this.
    mpg123_format_none(h.get());
    const long* rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (size_t i = 0; i < rate_count; ++i)
        mpg123_format(h.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    if (mpg123_open_feed(h.get()) != MPG123_OK ||
        mpg123_feed(h.get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()) != MPG123_OK)
        return (*reason = mpg123_strerror(h.get())), false;
    unsigned char block[16384];
    for (;;) {
        size_t got = 0;
        const int r = mpg123_read(h.get(), block, sizeof block, &got);
        // The format arrives here before it is needed for the samples; the code then falls
        // through, since a read may report a new format and deliver bytes together.
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(h.get(), &rate, &channels, &encoding);
            // A stream that changes its format part-way keeps the part before.
            if (out->channels != 0 && (rate != out->rate || channels != out->channels)) break;
            out->rate = rate;
            out->channels = channels;
        }
        const size_t count = got / sizeof(int16_t);
        const size_t at = out->samples.size();
        out->samples.resize(at + count);
        std::copy_n(reinterpret_cast<const int16_t*>(block), count, out->samples.data() + at);
        if (r == MPG123_OK || r == MPG123_NEW_FORMAT) continue;
        // The whole file was fed at once, so a request for more input means the end just as
        // MPG123_DONE does.
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
        if (out->samples.empty()) return (*reason = mpg123_strerror(h.get())), false;
        break; // damage after good frames ends the music there
    }
    if (out->channels == 0 || out->samples.size() < size_t(out->channels))
        return (*reason = "the file holds no MPEG audio frames"), false;
    // Cuts a trailing partial frame: 7 stereo samples become 7 - 7 % 2 = 6, three whole frames.
    out->samples.resize(out->samples.size() - out->samples.size() % size_t(out->channels));
    return true;
}

// A play whose file fails to open raises the number without adding a file, so the last file may
// belong to an earlier play; that is why the numbers are compared.
OpenFile* Current() {
    if (g_Player.alias == 0 || g_Player.files.empty()) return nullptr;
    OpenFile* f = g_Player.files.back().get();
    return f->alias == g_Player.alias ? f : nullptr;
}

// The file's mixer buffer and source; false with the reason.
bool Open(const std::string& name, OpenFile* file, std::string* reason) {
    std::string bytes;
    if (!Runner_ReadBundleFile(name, bytes)) return (*reason = "the file cannot be read"), false;
    Decoded d;
    if (!Decode(bytes, &d, reason)) return false;
    // The samples move into the file before the buffer is made from them, so the address handed to
    // the mixer is the one the file keeps while it is open.
    file->samples = std::move(d.samples);
    file->buffer = alBufferFromPcm(file->samples.data(), uint32_t(file->samples.size() * sizeof(int16_t)),
                                   d.channels, 16, double(d.rate));
    if (file->buffer == 0) return (*reason = "the mixer refused the samples"), false;
    alGenSources(1, &file->source);
    if (alGetError() != al::kNoError) {
        // Zero tells the destructor that there is no source to delete; the buffer is still
        // released when the caller drops the file.
        file->source = 0;
        return (*reason = "no mixer source is free"), false;
    }
    alSourcei(file->source, al::kBuffer, int32_t(file->buffer));
    return true;
}

} // namespace

void MP3_Play(const std::string& name, bool loop, float volume) {
    const std::string path = OS_GamePath(name);
    ++g_Player.alias;
    // Files that played to their end are closed when the next one opens.
    std::erase_if(g_Player.files, [](const std::unique_ptr<OpenFile>& f) {
        const int32_t state = f->State();
        return state != al::kPlaying && state != al::kPaused;
    });
    auto file = std::make_unique<OpenFile>();
    file->alias = g_Player.alias;
    std::string reason;
    if (!Open(path, file.get(), &reason)) {
        g_DebugConsole->Output("error opening mp3 file %s - %s\n", path.c_str(), reason.c_str());
        return;
    }
    alSourcei(file->source, al::kLooping, loop ? 1 : 0);
    alSourcePlay(file->source);
    if (const uint32_t e = alGetError(); e != al::kNoError)
        g_DebugConsole->Output("error playing file for %s - %s\n", path.c_str(), "the mixer refused to play");
    // Has to come before MP3_SetVolume, which finds the file at the end of the list.
    g_Player.files.push_back(std::move(file));
    MP3_SetVolume(volume);
}

void MP3_SetVolume(float volume) {
    OpenFile* f = Current();
    if (f == nullptr) return;
    // A volume of 0.5678 becomes 567 and is sent as 0.567; -0.2 is raised to 0, because the mixer
    // refuses a negative gain.
    const int32_t sent = int32_t(volume * 1000.0f);
    alSourcef(f->source, al::kGain, float(std::max(sent, 0)) / 1000.0f);
}

bool MP3_IsPlaying() {
    const OpenFile* f = Current();
    return f != nullptr && f->State() == al::kPlaying;
}

bool MP3_IsActive() {
    const OpenFile* f = Current();
    if (f == nullptr) return false;
    const int32_t state = f->State();
    return state == al::kPlaying || state == al::kPaused;
}

// A file that has run to its end is not active, so it and the number are left alone. After a real
// stop the number is 0 and the next play counts from 1 again.
void MP3_Stop() {
    if (g_Player.alias == 0 || !MP3_IsActive()) return;
    g_Player.files.pop_back();
    g_Player.alias = 0;
}

void MP3_CloseAll() {
    MP3_Stop();
    g_Player.files.clear();
}

int32_t MP3_AliasNumber() {
    return g_Player.alias;
}
