/*
 * Reads the timeline chunk into the timeline table: a count, then one offset per slot, each
 * leading to a record with a name, a moment count and pairs of time and action list. ChunkReader
 * checks a range before its words are used, and the first failed check ends the load as damaged,
 * with the table initialised again. Slot order is index order, so a zero offset still enters an
 * empty slot.
 */
#include "engine/runner/objects/timeline_loader.h"

#include "engine/runner/data/data_format.h"
#include "engine/runner/objects/timeline.h"

namespace {

// The code index of a moment's action list: the first action's word at 32;
// -1 without actions.
bool ReadMomentCode(ChunkReader& r, uint32_t list, int32_t* code) {
    const DataImage& image = r.Image();
    *code = -1;
    if (!r.Record(list, 4, "timeline moment actions")) return false;
    if (image.U32(list) == 0) return true;
    if (!r.Record(list + 4, 4, "timeline moment actions")) return false;
    const uint32_t action = image.U32(list + 4);
    if (!r.Record(action, data_format::objt::kActionRecordSize, "timeline action record")) return false;
    *code = int32_t(image.U32(action + data_format::objt::kActionCodeIndex));
    return true;
}

// The record holds the name offset at 0, the moment count at 4 and 8 bytes per moment from 8 on:
// moment 2 has its time at 24 and its list offset at 28.
bool ReadTimeline(ChunkReader& r, uint32_t at, CTimeLine* timeline, const char** name) {
    const DataImage& image = r.Image();
    if (!r.Record(at, 8, "timeline record")) return false;
    if (!r.Text(image.U32(at), name, "timeline name")) return false;
    const uint32_t moments = image.U32(at + 4);
    if (!r.Record(at + 8, size_t(moments) * 8, "timeline moments")) return false;
    for (uint32_t m = 0; m < moments; ++m) {
        const int32_t time = int32_t(image.U32(at + 8 + m * 8));
        int32_t code = -1;
        if (!ReadMomentCode(r, image.U32(at + 12 + m * 8), &code)) return false;
        timeline->AppendEventMoment(time, code);
    }
    return true;
}

} // namespace

ChunkResult TimeLine_Load(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader r(image, chunk, error);
    uint32_t count = 0;
    if (!r.Word(0, &count, "timeline count") || !r.Table(4, count, 4, "timeline offsets"))
        return ChunkResult::kDamaged;
    TimeLine_Init();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = image.U32(r.At(4 + size_t(i) * 4));
        if (at == 0) {
            TimeLine_Set(int32_t(i), nullptr, "");
            continue;
        }
        auto* timeline = new CTimeLine;
        const char* name = nullptr;
        if (!ReadTimeline(r, at, timeline, &name)) {
            // This timeline has not reached the table yet, so nothing else would free it.
            delete timeline;
            TimeLine_Init();
            return ChunkResult::kDamaged;
        }
        TimeLine_Set(int32_t(i), timeline, name != nullptr ? name : "");
    }
    return ChunkResult::kLoaded;
}
