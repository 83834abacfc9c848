// TMLN: the timelines with their moments. Written only when the game has
// timelines.
#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace objt = data_format::objt;

bool WriteTimelines(WriteContext& c) {
    const auto& timelines = c.game.timelines;
    if (timelines.empty()) return true;
    DataBuilder& out = c.out;
    out.BeginChunk(data_format::kTagTMLN);
    return out.CountedList(timelines, [&](const Timeline& t, size_t) {
        for (size_t m = 0; m < t.moments.size(); ++m) {
            if (!c.CheckCode(t.moments[m].code, "a timeline moment")) return false;
            if (m > 0 && t.moments[m].time <= t.moments[m - 1].time)
                return c.Fail("timeline \"%s\" lists its moments out of time order", t.name.c_str());
        }
        out.StringRef(t.name);
        out.U32(uint32_t(t.moments.size()));
        std::vector<Label> lists;
        for (const TimelineMoment& moment : t.moments) {
            out.I32(moment.time);
            lists.push_back(out.Here());
            out.U32(0);
        }
        // Each moment's action list: one action whose word at 32 is the code.
        for (size_t m = 0; m < t.moments.size(); ++m) {
            out.RefAt(lists[m], out.Here());
            out.U32(1);
            const Label action_slot = out.Here();
            out.U32(0);
            out.RefAt(action_slot, out.Here());
            out.Zeros(objt::kActionCodeIndex);
            out.I32(t.moments[m].code);
        }
        return true;
    });
}

} // namespace datapack
