/*
 * Implements an OpenAL-style interface over records held by a mixer context. Nearly every call
 * takes the current context's lock, finds a source or buffer by its id, checks the value and
 * changes the record. Refusals go into a per-thread error code that alGetError reads and clears.
 * Buffers count the sources that hold them through in_use, and while that count is above zero they
 * can neither be deleted nor given new data. Callers therefore stop a source, detach its buffer
 * and only then delete the buffer.
 */
#include "engine/audio/mixer/mixer_api.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/audio/mixer/mixer_device.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/value/x86_arith.h"

namespace {

// Separate for each thread, so one thread's failure does not show up in another's check. A newer
// error overwrites one not yet read.
thread_local uint32_t t_Error = al::kNoError;
std::atomic<MixerContext*> g_Current{nullptr};
std::atomic<int64_t> g_PlayTimeStamp{0};

void SetError(uint32_t code) {
    t_Error = code;
}

// Holds the current context's lock for a scope; context() is null when
// there is no current context.
class Locked {
  public:
    // The pointer is read once and kept, so the unlock reaches the context that was locked even if
    // another one becomes current in between.
    Locked() : m_context(g_Current.load()) {
        if (m_context != nullptr) m_context->lock.Lock();
    }
    ~Locked() {
        if (m_context != nullptr) m_context->lock.Unlock();
    }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    MixerContext* context() const { return m_context; }

  private:
    MixerContext* m_context;
};

bool InRange(float v, float low, float high) {
    return v >= low && v <= high; // NaN fails
}
// NaN fails here as well, while positive infinity passes.
bool NotNegative(float v) {
    return v >= 0.0f;
}

int32_t Truncate(float v) {
    return X86_DoubleToInt32(double(v));
}

// Owned data goes back to MemoryManager, so a block handed over with alBufferOwnsData must come
// from there. The context's list is not touched; the caller unlinks the buffer or discards the
// whole list.
void FreeBuffer(MixerBuffer* b) {
    if ((b->flags & kBufferOwnsData) != 0 && b->data != nullptr)
        MemoryManager::Free(const_cast<uint8_t*>(b->data));
    delete[] b->name;
    delete b;
}

// The context's doubly linked lists of sources and of buffers.
template <typename T> void Append(T*& head, T*& tail, T* record) {
    // The record goes to the end; in an empty list the conditional below makes it the head as
    // well.
    record->next = nullptr;
    record->previous = tail;
    (tail != nullptr ? tail->next : head) = record;
    tail = record;
}
// The record's own links keep their old values, so a caller that goes on using it has to reset
// them.
template <typename T> void Unlink(T*& head, T*& tail, T* record) {
    (record->previous != nullptr ? record->previous->next : head) = record->next;
    (record->next != nullptr ? record->next->previous : tail) = record->previous;
}

// Takes the head of a source's queue out of it.
MixerBuffer* PopQueue(MixerSource* s) {
    MixerBuffer* b = s->queue_head;
    s->queue_head = b->queue_next;
    if (s->queue_head != nullptr)
        s->queue_head->queue_previous = nullptr;
    else
        s->queue_tail = nullptr;
    // alSourceQueueBuffers takes a non-null link as a sign that the buffer is queued, so both are
    // cleared to let it be queued again.
    b->queue_next = b->queue_previous = nullptr;
    if (b->in_use > 0) --b->in_use;
    if (s->current_buffer == b) s->current_buffer = nullptr;
    --s->buffers_queued;
    return b;
}

// Moves one use count from the old buffer to the new. Attaching the same buffer again takes one
// off and adds it back, which leaves the count unchanged.
void AttachBuffer(MixerSource* s, MixerBuffer* b) {
    if (s->attached_buffer != nullptr && s->attached_buffer->in_use > 0) --s->attached_buffer->in_use;
    s->attached_buffer = b;
    if (b != nullptr) ++b->in_use;
}

// The two setters forward to each other: the integer one passes on what it does not handle, the
// float one passes back a fixed list. Each property in that list needs its own case in
// SetSourceInt, or the two would call each other without end.
void SetSourceFloat(MixerContext* c, MixerSource* s, uint32_t property, float v);

void SetSourceInt(MixerContext* c, MixerSource* s, uint32_t property, int32_t v) {
    switch (property) {
    case al::kSourceRelative:
    case al::kLooping:
        if (v != 0 && v != 1) return SetError(al::kInvalidValue);
        (property == al::kLooping ? s->looping : s->source_relative) = uint8_t(v);
        return;
    case al::kBuffer: {
        // Switching is refused in these states, so a playing source has to be stopped before its
        // buffer is replaced or detached.
        if (s->state == al::kPlaying || s->state == al::kPaused) return SetError(al::kInvalidValue);
        // An id that matches no buffer gives null and so detaches, just as 0 does.
        MixerBuffer* b = v != 0 ? Mixer_FindBuffer(c, uint32_t(v)) : nullptr;
        AttachBuffer(s, b);
        s->current_buffer = b;
        if (b != nullptr) {
            // Starts at the loop point, which alBufferData sets to 0.
            s->position_frames = b->loop_start;
        } else {
            s->buffers_processed = 0;
            s->position_frames = 0;
        }
        return;
    }
    case al::kDistanceModel:
        s->distance_model = uint32_t(v);
        return;
    case al::kNoSpatialisation:
        s->no_spatialisation = v != 0 ? 1 : 0;
        return;
    default:
        return SetSourceFloat(c, s, property, float(v));
    }
}

void SetSourceFloat(MixerContext* c, MixerSource* s, uint32_t property, float v) {
    // Stores the value if it passed its check; otherwise the field keeps its old value and the
    // error is set.
    auto store = [&](float* field, bool ok) {
        if (!ok) return SetError(al::kInvalidValue);
        *field = v;
    };
    switch (property) {
    case al::kConeInnerAngle:
        return store(&s->cone_inner_angle, InRange(v, 0, 360));
    case al::kConeOuterAngle:
        return store(&s->cone_outer_angle, InRange(v, 0, 360));
    case al::kPitch:
        if (!NotNegative(v)) return SetError(al::kInvalidValue);
        // A pitch of 0 is accepted but stored as 0.001, so setting it cannot leave the source with
        // a pitch of zero.
        s->pitch = v < 0.001f ? 0.001f : v;
        return;
    case al::kGain:
        // Sets the target gain, whereas reading kGain returns current_gain, so a read straight
        // after a write need not return the value written.
        return store(&s->target_gain, NotNegative(v));
    case al::kMinGain:
        return store(&s->min_gain, InRange(v, 0, 1));
    case al::kMaxGain:
        return store(&s->max_gain, InRange(v, 0, 1));
    case al::kReferenceDistance:
        return store(&s->reference_distance, NotNegative(v));
    case al::kRolloffFactor:
        return store(&s->rolloff_factor, NotNegative(v));
    case al::kConeOuterGain:
        return store(&s->cone_outer_gain, InRange(v, 0, 1));
    case al::kMaxDistance:
        return store(&s->max_distance, NotNegative(v));
    case al::kDopplerFactor:
        return store(&s->doppler_factor, InRange(v, 0, 1));
    case al::kSecOffset:
        if (!NotNegative(v)) return SetError(al::kInvalidValue);
        // Seconds need the buffer's rate: 0.5 s at 44100 Hz is frame 22050. Without a current
        // buffer the call changes nothing.
        if (s->current_buffer != nullptr) {
            const double frames = double(v) * double(s->current_buffer->frequency);
            // Converting a value beyond the range of uint32_t is undefined in C++, so large
            // offsets are held at the maximum.
            s->position_frames = frames >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(frames);
        }
        return;
    case al::kSampleOffset:
        if (!NotNegative(v)) return SetError(al::kInvalidValue);
        s->position_frames = v >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(v);
        return;
    case al::kByteOffset:
        // The value is checked but not applied; reading the property gives 0.
        if (!NotNegative(v)) return SetError(al::kInvalidValue);
        return;
    case al::kSourceRelative:
    case al::kLooping:
    case al::kBuffer:
    case al::kDistanceModel:
    case al::kNoSpatialisation:
        // NaN has no integer value, so it is refused before the conversion.
        if (std::isnan(v)) return SetError(al::kInvalidValue);
        return SetSourceInt(c, s, property, Truncate(v));
    default:
        return SetError(al::kInvalidEnum);
    }
}

bool Offsets(const MixerSource* s, float* frames, float* seconds) {
    // Positions count only while playing or paused; a stopped source reports 0 even though its
    // record still holds the last frame.
    if (s->state != al::kPlaying && s->state != al::kPaused) {
        *frames = *seconds = 0.0f;
        return true;
    }
    *frames = float(s->position_frames);
    // Without a current buffer there is no rate, and the seconds come out as 0 instead of dividing
    // by zero.
    const int32_t frequency = s->current_buffer != nullptr ? s->current_buffer->frequency : 0;
    *seconds = frequency > 0 ? float(s->position_frames) / float(frequency) : 0.0f;
    return true;
}

// A float property as the float getter reports it; false when unsupported.
bool GetFloatProperty(const MixerSource* s, uint32_t property, float* out) {
    float frames = 0, seconds = 0;
    switch (property) {
    case al::kConeInnerAngle:
        *out = s->cone_inner_angle;
        return true;
    case al::kConeOuterAngle:
        *out = s->cone_outer_angle;
        return true;
    case al::kPitch:
        *out = s->pitch;
        return true;
    case al::kGain:
        *out = s->current_gain;
        return true;
    case al::kMinGain:
        *out = s->min_gain;
        return true;
    case al::kMaxGain:
        *out = s->max_gain;
        return true;
    case al::kReferenceDistance:
        *out = s->reference_distance;
        return true;
    case al::kRolloffFactor:
        *out = s->rolloff_factor;
        return true;
    case al::kConeOuterGain:
        *out = s->cone_outer_gain;
        return true;
    case al::kMaxDistance:
        *out = s->max_distance;
        return true;
    case al::kDopplerFactor:
        *out = s->doppler_factor;
        return true;
    case al::kSecOffset:
        Offsets(s, &frames, &seconds);
        *out = seconds;
        return true;
    case al::kSampleOffset:
        Offsets(s, &frames, &seconds);
        *out = frames;
        return true;
    case al::kByteOffset:
        *out = 0.0f;
        return true;
    // The integer properties end up here, so alGetSourcef answers kInvalidEnum for kLooping
    // although alSourcef accepts it.
    default:
        return false;
    }
}

} // namespace

// ---- Context ---------------------------------------------------------------------------

MixerContext* alcCreateContext(ALCdevice_struct* device, const int32_t*) {
    // Running out of memory gives null instead of an exception. The attribute list is ignored.
    MixerContext* c = new (std::nothrow) MixerContext;
    if (c != nullptr) c->device = device;
    return c;
}

// Takes no lock, so the caller must make sure that no other thread still uses the context, the
// mixing included.
void alcDestroyContext(MixerContext* c) {
    if (c == nullptr) return;
    MixerContext* expected = c;
    // Clears the current context only if it is this one; another current context stays in place.
    g_Current.compare_exchange_strong(expected, nullptr);
    for (MixerSource* s = c->source_head; s != nullptr;) {
        MixerSource* next = s->next;
        delete s;
        s = next;
    }
    // Deleted sources wait in this second list for reuse and belong to the context too.
    for (MixerSource* s = c->free_sources; s != nullptr;) {
        MixerSource* next = s->next;
        delete s;
        s = next;
    }
    for (MixerBuffer* b = c->buffer_head; b != nullptr;) {
        MixerBuffer* next = b->next;
        // The use counts do not matter here, since the sources that held the buffers are already
        // gone.
        FreeBuffer(b);
        b = next;
    }
    delete c;
}

bool alcMakeContextCurrent(MixerContext* context) {
    // Null is accepted and leaves no current context; calls that need one then find nothing to
    // work on.
    g_Current.store(context);
    return true;
}

MixerContext* alcGetCurrentContext() {
    return g_Current.load();
}

ALCdevice_struct* alcGetContextsDevice(MixerContext* context) {
    return context != nullptr ? context->device : nullptr;
}

void alListenerMask(uint32_t mask) {
    Locked l;
    if (l.context() != nullptr) l.context()->default_listener_mask = mask;
}

void Mixer_SetPlayTimeStamp(int64_t microseconds) {
    g_PlayTimeStamp.store(microseconds);
}

int64_t Mixer_PlayTimeStamp() {
    return g_PlayTimeStamp.load();
}

// Takes no lock itself, so the caller holds it for as long as the pointer is used. Deleted sources
// are in another list and are not found.
MixerSource* Mixer_FindSource(MixerContext* c, uint32_t id) {
    if (c == nullptr) return nullptr;
    for (MixerSource* s = c->source_head; s != nullptr; s = s->next)
        if (s->id == id) return s;
    return nullptr;
}

MixerBuffer* Mixer_FindBuffer(MixerContext* c, uint32_t id) {
    // Id 0 stands for no buffer and is turned away before the search.
    if (c == nullptr || id == 0) return nullptr;
    for (MixerBuffer* b = c->buffer_head; b != nullptr; b = b->next)
        if (b->id == id) return b;
    return nullptr;
}

// ---- Sources ---------------------------------------------------------------------------

void alGenSources(int32_t n, uint32_t* ids) {
    Locked l;
    MixerContext* c = l.context();
    // Without a context the ids are not written, so callers that initialise them to 0 can tell.
    if (c == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        MixerSource* s = c->free_sources;
        if (s != nullptr) {
            // A reused source comes back with its old id and with settings such as gain, pitch and
            // looping from before, because deletion does not reset those. Set what matters before
            // playing it. An old id kept somewhere would now refer to this new use.
            c->free_sources = s->next;
        } else {
            s = new MixerSource;
            s->id = c->next_source_id++;
        }
        Append(c->source_head, c->source_tail, s);
        ids[i] = s->id;
    }
}

void alDeleteSources(int32_t n, const uint32_t* ids) {
    Locked l;
    MixerContext* c = l.context();
    if (c == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        MixerSource* s = Mixer_FindSource(c, ids[i]);
        if (s == nullptr) continue;
        // Has to happen before next is reassigned below, as the same link then chains the source
        // into the free list.
        Unlink(c->source_head, c->source_tail, s);
        s->state = al::kStopped;
        // Popping each buffer and detaching the attached one returns the use counts, without which
        // those buffers could not be deleted later.
        while (s->queue_head != nullptr)
            PopQueue(s);
        AttachBuffer(s, nullptr);
        s->current_buffer = nullptr;
        s->buffers_processed = 0;
        s->previous = nullptr;
        s->next = c->free_sources;
        c->free_sources = s;
    }
}

void alSourcef(uint32_t id, uint32_t property, float value) {
    Locked l;
    // An unknown id is ignored without an error here, whereas the getters report kInvalidName.
    if (MixerSource* s = Mixer_FindSource(l.context(), id)) SetSourceFloat(l.context(), s, property, value);
}

void alSourcei(uint32_t id, uint32_t property, int32_t value) {
    Locked l;
    if (MixerSource* s = Mixer_FindSource(l.context(), id)) SetSourceInt(l.context(), s, property, value);
}

void alSource3f(uint32_t id, uint32_t property, float x, float y, float z) {
    Locked l;
    MixerSource* s = Mixer_FindSource(l.context(), id);
    if (s == nullptr) return;
    float* target = property == al::kPosition    ? s->position
                    : property == al::kDirection ? s->direction
                    : property == al::kVelocity  ? s->velocity
                                                 : nullptr;
    // Properties other than the three vectors are refused and nothing is written.
    if (target == nullptr) return SetError(al::kInvalidEnum);
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alGetSourcef(uint32_t id, uint32_t property, float* value) {
    Locked l;
    if (value == nullptr) return SetError(al::kInvalidValue);
    MixerSource* s = Mixer_FindSource(l.context(), id);
    if (s == nullptr) return SetError(al::kInvalidName);
    float v = 0;
    // The result goes through a local, so the caller's variable keeps its value when the property
    // is refused.
    if (!GetFloatProperty(s, property, &v)) return SetError(al::kInvalidEnum);
    *value = v;
}

void alGetSourcei(uint32_t id, uint32_t property, int32_t* value) {
    Locked l;
    if (value == nullptr) return SetError(al::kInvalidValue);
    MixerSource* s = Mixer_FindSource(l.context(), id);
    if (s == nullptr) return SetError(al::kInvalidName);
    float f = 0;
    switch (property) {
    case al::kSourceRelative:
        *value = s->source_relative;
        return;
    case al::kLooping:
        *value = s->looping;
        return;
    // Tells whether there is a current buffer, 1 or 0, and does not give its id.
    case al::kBuffer:
        *value = s->current_buffer != nullptr ? 1 : 0;
        return;
    case al::kSourceState:
        *value = int32_t(s->state);
        return;
    case al::kBuffersQueued:
        *value = s->buffers_queued;
        return;
    case al::kBuffersProcessed:
        *value = s->buffers_processed;
        return;
    case al::kSourceType:
        *value = int32_t(s->source_type);
        return;
    case al::kDistanceModel:
        *value = int32_t(s->distance_model);
        return;
    // Just these float properties can be read as integers; gain, pitch and the cone's outer gain
    // fall to the default and give kInvalidEnum.
    case al::kConeInnerAngle:
    case al::kConeOuterAngle:
    case al::kReferenceDistance:
    case al::kRolloffFactor:
    case al::kMaxDistance:
    case al::kDopplerFactor:
    case al::kSecOffset:
    case al::kSampleOffset:
    case al::kByteOffset:
        GetFloatProperty(s, property, &f);
        *value = Truncate(f);
        return;
    default:
        return SetError(al::kInvalidEnum);
    }
}

void alSourcePlay(uint32_t id) {
    Locked l;
    MixerSource* s = Mixer_FindSource(l.context(), id);
    if (s == nullptr) return;
    const uint32_t old = s->state;
    s->state = al::kPlaying;
    // Every play resets the mask to the context's default, so a mask of the source's own has to be
    // set with alSourceListenerMask after the play.
    s->listener_mask = l.context()->default_listener_mask;
    s->play_time = g_PlayTimeStamp.load();
    s->fresh = 1;
    // A paused source resumes where it was. Any other one starts at frame 0, including one that is
    // still playing, which is how a repeated play restarts a sound.
    if (old != al::kPaused) {
        s->position_frames = 0;
        s->position_fraction = 0;
    }
    s->frames_in_start_block = 0;
}

void alSourcePause(uint32_t id) {
    Locked l;
    if (MixerSource* s = Mixer_FindSource(l.context(), id)) s->state = al::kPaused;
}

void alSourceStop(uint32_t id) {
    Locked l;
    if (MixerSource* s = Mixer_FindSource(l.context(), id)) {
        s->state = al::kStopped;
        // Marks the whole queue as played, so that alSourceUnqueueBuffers can take every buffer
        // back after a stop.
        s->buffers_processed = s->buffers_queued;
    }
}

void alSourceQueueBuffers(uint32_t id, int32_t n, const uint32_t* buffers) {
    Locked l;
    MixerSource* s = Mixer_FindSource(l.context(), id);
    if (s == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        MixerBuffer* b = Mixer_FindBuffer(l.context(), buffers[i]);
        // A buffer sits in at most one queue at a time.
        if (b == nullptr || b->queue_next != nullptr || b->queue_previous != nullptr) continue;
        bool queued_here = false;
        for (MixerSource* o = l.context()->source_head; o != nullptr && !queued_here; o = o->next)
            queued_here = o->queue_head == b;
        if (queued_here) continue;
        b->queue_previous = s->queue_tail;
        (s->queue_tail != nullptr ? s->queue_tail->queue_next : s->queue_head) = b;
        s->queue_tail = b;
        ++b->in_use;
        ++s->buffers_queued;
    }
    // An idle source takes the head of its queue; one that already has a current buffer keeps it.
    if (s->current_buffer == nullptr) s->current_buffer = s->queue_head;
}

void alSourceUnqueueBuffers(uint32_t id, int32_t n, uint32_t* buffers) {
    Locked l;
    MixerSource* s = Mixer_FindSource(l.context(), id);
    if (s == nullptr) return;
    // All or nothing: with 2 buffers processed, asking for 3 sets the error and removes none.
    if (n > s->buffers_processed) return SetError(al::kInvalidValue);
    for (int32_t i = 0; i < n && s->queue_head != nullptr; ++i) {
        buffers[i] = PopQueue(s)->id;
        // PopQueue lowers the queued count, and the processed count has to follow it.
        --s->buffers_processed;
    }
}

void alSourceListenerMask(uint32_t id, uint32_t mask) {
    Locked l;
    if (MixerSource* s = Mixer_FindSource(l.context(), id)) s->listener_mask = mask;
}

// ---- Buffers ---------------------------------------------------------------------------

void alGenBuffers(int32_t n, uint32_t* ids) {
    Locked l;
    MixerContext* c = l.context();
    if (c == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        MixerBuffer* b = new MixerBuffer;
        // Ids count upwards and a deleted buffer's id is not handed out again, unlike the ids of
        // sources.
        b->id = c->next_buffer_id++;
        // Five characters hold "test" and its terminator. The name is on the heap because
        // FreeBuffer and alBufferName release it with delete[].
        b->name = new char[5];
        std::memcpy(b->name, "test", 5);
        Append(c->buffer_head, c->buffer_tail, b);
        ids[i] = b->id;
    }
}

void alDeleteBuffers(int32_t n, const uint32_t* ids) {
    Locked l;
    MixerContext* c = l.context();
    if (c == nullptr) return;
    for (int32_t i = 0; i < n; ++i) {
        MixerBuffer* b = Mixer_FindBuffer(c, ids[i]);
        // A buffer still attached or queued somewhere is passed over without an error and stays
        // alive, so detach it first and then delete it.
        if (b == nullptr || b->in_use != 0) continue;
        Unlink(c->buffer_head, c->buffer_tail, b);
        FreeBuffer(b);
    }
}

// Stores the pointer and does not copy the samples, so the memory must stay valid while the buffer
// uses it. To hand the block over, call alBufferOwnsData afterwards.
void alBufferData(uint32_t id, uint32_t format, const void* data, int32_t size, int32_t frequency) {
    Locked l;
    MixerBuffer* b = Mixer_FindBuffer(l.context(), id);
    if (b == nullptr) return SetError(al::kInvalidName);
    // A rate below 1 Hz would never advance a source that plays the buffer.
    if (size < 1 || frequency < 1 || b->in_use != 0) return SetError(al::kInvalidValue);
    if (!Format_IsBufferFormat(format)) return SetError(al::kInvalidEnum);
    const uint32_t frame_size = FormatBytesPerSample(format) * FormatChannels(format);
    // Only whole frames are accepted: with 16-bit stereo a frame is 2 x 2 = 4 bytes, so 4410 bytes
    // are refused and 4412 are taken.
    if (uint32_t(size) % frame_size != 0) return SetError(al::kInvalidValue);
    // Frees a block the buffer owned and drops the ownership mark, so the mark does not pass to
    // the new data. Passing the same pointer again keeps both.
    if ((b->flags & kBufferOwnsData) != 0 && b->data != nullptr && b->data != data) {
        MemoryManager::Free(const_cast<uint8_t*>(b->data));
        b->flags &= uint8_t(~kBufferOwnsData);
    }
    b->data = static_cast<const uint8_t*>(data);
    b->size = b->size_copy = uint32_t(size);
    b->format = b->format_copy = format;
    b->frequency = frequency;
    b->frame_size = frame_size;
    // In frames, not bytes: 176400 bytes of 16-bit stereo are 44100 frames, one second at 44100
    // Hz.
    b->length = uint32_t(size) / frame_size;
    b->loop_start = 0;
}

void alBufferOwnsData(uint32_t id) {
    Locked l;
    if (MixerBuffer* b = Mixer_FindBuffer(l.context(), id)) b->flags |= kBufferOwnsData;
}

void alBufferName(uint32_t id, const char* name) {
    Locked l;
    MixerBuffer* b = Mixer_FindBuffer(l.context(), id);
    if (b == nullptr) return;
    // The copy is made before the old name is freed, so the buffer's current name may itself be
    // passed in. Null removes the name.
    char* copy = nullptr;
    if (name != nullptr) {
        const size_t n = std::strlen(name) + 1;
        copy = new char[n];
        std::memcpy(copy, name, n);
    }
    delete[] b->name;
    b->name = copy;
}

const char* alGetBufferName(uint32_t id) {
    Locked l;
    MixerBuffer* b = Mixer_FindBuffer(l.context(), id);
    // The pointer leads to the buffer's own text and is valid until the buffer is renamed or
    // deleted; the lock is already released when the caller reads it.
    return b != nullptr ? b->name : nullptr;
}

void alGetBufferi(uint32_t id, uint32_t property, int32_t* value) {
    Locked l;
    if (value == nullptr) return SetError(al::kInvalidValue);
    MixerBuffer* b = Mixer_FindBuffer(l.context(), id);
    if (b == nullptr) return SetError(al::kInvalidName);
    switch (property) {
    case al::kFrequency:
        *value = b->frequency;
        return;
    case al::kBits:
        *value = int32_t(FormatBytesPerSample(b->format) * 8);
        return;
    case al::kChannels:
        *value = int32_t(FormatChannels(b->format));
        return;
    case al::kSize:
        *value = int32_t(b->size);
        return;
    default:
        return SetError(al::kInvalidEnum);
    }
}

bool alIsBuffer(uint32_t id) {
    Locked l;
    return Mixer_FindBuffer(l.context(), id) != nullptr;
}

// ---- Listener and context settings -----------------------------------------------------

void alListenerf(uint32_t property, float value) {
    Locked l;
    if (l.context() == nullptr) return;
    // Gain is the one single-value property of a listener; there is no upper limit on it.
    if (property != al::kGain) return SetError(al::kInvalidEnum);
    if (!NotNegative(value)) return SetError(al::kInvalidValue);
    l.context()->listener.gain = value;
}

void alListener3f(uint32_t property, float x, float y, float z) {
    Locked l;
    if (l.context() == nullptr) return;
    MixerListener& listener = l.context()->listener;
    float* target = property == al::kPosition   ? listener.position
                    : property == al::kVelocity ? listener.velocity
                                                : nullptr;
    if (target == nullptr) return SetError(al::kInvalidEnum);
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void alListenerfv(uint32_t property, const float* v) {
    Locked l;
    if (l.context() == nullptr) return;
    switch (property) {
    case al::kPosition:
    case al::kVelocity:
        // The called function takes the lock a second time on the same thread, so the context's
        // lock must allow nested locking.
        return alListener3f(property, v[0], v[1], v[2]);
    case al::kGain:
        return alListenerf(property, v[0]);
    // Expects six floats: the forward vector in v[0] to v[2] and the up vector in v[3] to v[5].
    case al::kOrientation: {
        MixerListener& listener = l.context()->listener;
        for (int i = 0; i < 3; ++i) {
            listener.forward[i] = v[i];
            listener.up[i] = v[3 + i];
        }
        return;
    }
    default:
        return SetError(al::kInvalidEnum);
    }
}

void alDistanceModel(uint32_t model) {
    Locked l;
    if (l.context() == nullptr) return;
    // Relies on the model codes forming one unbroken range from kInverseDistance to
    // kExponentDistanceClamped, with kNone allowed besides.
    if (model != al::kNone && (model < al::kInverseDistance || model > al::kExponentDistanceClamped))
        return SetError(al::kInvalidValue);
    l.context()->distance_model = model;
}

// Needs neither the lock nor a context, since the code belongs to the calling thread. A second
// call in a row returns kNoError.
uint32_t alGetError() {
    const uint32_t code = t_Error;
    t_Error = al::kNoError;
    return code;
}

// Lets code outside this file report through the same per-thread code, so callers check everything
// with alGetError.
void Mixer_SetError(uint32_t code) {
    SetError(code);
}
