/*
 * Keeps the moments of each timeline and the table of timelines. A timeline holds two parallel
 * arrays, times and codes, in which one index names one moment, so inserts and shifts have to
 * touch both. The searches rely on ascending times. The table pairs each timeline with its name by
 * slot, owns the timelines, and may contain empty slots.
 */
#include "engine/runner/objects/timeline.h"

#include <algorithm>
#include <memory>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/objects/event_handler.h"

namespace {

std::vector<std::unique_ptr<CTimeLine>> s_timelines;
std::vector<std::string> s_names;

// The entry owns its event, so it is deleted here and the entry reset; a script entry has a null
// event, for which the delete does nothing.
void DestroyCode(TimeLineMomentCode& code) {
    delete code.event;
    code = TimeLineMomentCode{};
}

// The moment preparation hook: nothing to prepare for code entries.
bool PrepareMoment(const TimeLineMomentCode&) {
    return true;
}

} // namespace

// ---- CTimeLine -----------------------------------------------------------------

void CTimeLine::Clear() {
    for (TimeLineMomentCode& code : m_codes)
        DestroyCode(code);
    m_codes.clear();
    m_times.clear();
}

const TimeLineMomentCode* CTimeLine::MomentCode(int32_t i) const {
    return i >= 0 && i < MomentCount() ? &m_codes[size_t(i)] : nullptr;
}

int32_t CTimeLine::MomentTime(int32_t i) const {
    return i >= 0 && i < MomentCount() ? m_times[size_t(i)] : 0;
}

int32_t CTimeLine::FindMoment(int32_t time) const {
    for (int32_t i = 0; i < MomentCount(); ++i) {
        if (m_times[size_t(i)] == time) return i;
    }
    return -1;
}

// With times 10, 20, 30, t = 15 gives 1 and t = 31 gives 3, the count, meaning there is none. An
// empty timeline gives 0, which is also its count.
int32_t CTimeLine::FirstAtOrAfter(double t) const {
    const int32_t count = MomentCount();
    if (count == 0) return 0;
    if (t > double(m_times.back())) return count;
    int32_t i = 0;
    while (i < count && double(m_times[size_t(i)]) < t)
        ++i;
    return i;
}

// With times 10, 20, 30, t = 15 gives 0 and t = 5 gives -1.
int32_t CTimeLine::LastAtOrBefore(double t) const {
    const int32_t count = MomentCount();
    if (count == 0 || double(m_times.front()) > t) return -1;
    int32_t i = count - 1;
    while (i > 0 && double(m_times[size_t(i)]) > t)
        --i;
    return i;
}

// Appends without sorting, so callers must add moments in ascending time. The timeline takes over
// the new event, and script -1 marks the entry as having no script.
void CTimeLine::AppendEventMoment(int32_t time, int32_t code_index) {
    auto* event = new CEvent;
    event->code = Event_MakeCode(code_index);
    m_codes.push_back({event, -1});
    m_times.push_back(time);
}

void CTimeLine::AddScriptMoment(int32_t time, int32_t script) {
    // An existing moment at this time is left unchanged; SetMomentScript is the way to replace its
    // code.
    if (FindMoment(time) >= 0) return;
    const auto place = std::upper_bound(m_times.begin(), m_times.end(), time);
    // The offset is taken before the insert, which may invalidate the iterator.
    const auto at = place - m_times.begin();
    m_times.insert(place, time);
    m_codes.insert(m_codes.begin() + at, TimeLineMomentCode{nullptr, script});
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
    const int32_t i = FindMoment(time);
    if (i < 0) return;
    // Frees an event the moment may hold, so the script replaces it.
    DestroyCode(m_codes[size_t(i)]);
    m_codes[size_t(i)].script = script;
}

void CTimeLine::DeleteMoment(int32_t time) {
    const int32_t count = MomentCount();
    if (count == 0) return;
    int32_t i = FirstAtOrAfter(double(time));
    // Past the last moment the search returns the count; clamping keeps the time test below in
    // range.
    if (i >= count) i = count - 1;
    if (m_times[size_t(i)] != time) return;
    DestroyCode(m_codes[size_t(i)]);
    for (int32_t k = i; k + 1 < count; ++k) {
        m_codes[size_t(k)] = m_codes[size_t(k) + 1];
        m_times[size_t(k)] = m_times[size_t(k) + 1];
    }
    // After the shift the last two entries hold the same event pointer; blanking one keeps a
    // single owner.
    m_codes.back() = TimeLineMomentCode{};
}

// ---- The table -----------------------------------------------------------------

void TimeLine_Init() {
    TimeLine_Free();
}

bool TimeLine_Prepare() {
    // The event globals serve as context for each moment and are restored afterwards, so an event
    // in progress sees no change.
    const int32_t saved_type = g_EventType, saved_object = g_EventObject, saved_number = g_EventSubtype;
    for (int32_t index = 0; index < TimeLine_Number(); ++index) {
        const CTimeLine* timeline = TimeLine_Get(index);
        if (timeline == nullptr) continue;
        g_EventObject = index;
        g_EventType = kEventTypeTimeline;
        for (int32_t m = 0; m < timeline->MomentCount(); ++m) {
            g_EventSubtype = timeline->MomentTime(m);
            PrepareMoment(*timeline->MomentCode(m));
        }
    }
    g_EventType = saved_type;
    g_EventObject = saved_object;
    g_EventSubtype = saved_number;
    return true;
}

int32_t TimeLine_Add() {
    const int32_t index = TimeLine_Number();
    TimeLine_Set(index, new CTimeLine, "__newtimeline" + std::to_string(index));
    return index;
}

// Takes ownership of the timeline, even for a negative index, where it is deleted at once. Setting
// slot 5 of an empty table creates slots 0 to 4 as empty ones, and a timeline already in the slot
// is destroyed.
void TimeLine_Set(int32_t index, CTimeLine* timeline, const std::string& name) {
    if (index < 0) {
        delete timeline;
        return;
    }
    if (size_t(index) >= s_timelines.size()) {
        s_timelines.resize(size_t(index) + 1);
        s_names.resize(size_t(index) + 1);
    }
    s_timelines[size_t(index)].reset(timeline);
    s_names[size_t(index)] = name;
}

CTimeLine* TimeLine_Get(int32_t index) {
    return index >= 0 && size_t(index) < s_timelines.size() ? s_timelines[size_t(index)].get() : nullptr;
}

bool TimeLine_Exists(int32_t index) {
    return TimeLine_Get(index) != nullptr;
}

// Later timelines move down one index and an empty slot is added at the end, so A, B, C without A
// becomes B, C, empty. Indices held elsewhere then name other timelines, while the table size
// stays the same.
bool TimeLine_Delete(int32_t index) {
    if (!TimeLine_Exists(index)) return false;
    s_timelines.erase(s_timelines.begin() + index);
    s_names.erase(s_names.begin() + index);
    s_timelines.emplace_back();
    s_names.emplace_back();
    return true;
}

int32_t TimeLine_Find(const std::string& name) {
    for (int32_t i = 0; i < TimeLine_Number(); ++i) {
        // Empty slots are skipped, and of two equal names the lower index wins.
        if (s_timelines[size_t(i)] != nullptr && s_names[size_t(i)] == name) return i;
    }
    return -1;
}

std::string TimeLine_Name(int32_t index) {
    return TimeLine_Exists(index) ? s_names[size_t(index)] : "<undefined>";
}

// Counts slots, empty ones included, which makes it the bound for loops over indices;
// TimeLine_CountInUse gives the real number of timelines.
int32_t TimeLine_Number() {
    return int32_t(s_timelines.size());
}

int32_t TimeLine_CountInUse() {
    return int32_t(
        std::count_if(s_timelines.begin(), s_timelines.end(), [](const auto& t) { return t != nullptr; }));
}

// Destroys every timeline, so pointers obtained from TimeLine_Get are invalid afterwards.
void TimeLine_Free() {
    s_timelines.clear();
    s_names.clear();
}
