// The GPU state builtins through the builtin table: registration by mode,
// blend modes, the array forms, per-stage sampler states, and the whole
// state as a ds_map.
#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/value_array.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/gfx/builtins/gpu_builtins.h"
#include "tests/gfx/support/gfx_test.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/sprites/support/builtin_values.h"
#include "tests/sprites/support/console_capture.h"

namespace {

using test_support::CallBuiltin;
using test_support::CallNumber;
using test_support::NumberArray;
using test_support::Real;
using test_support::Values;

// Gives -12345 for a missing key as well as for an entry that is not a real, so a failed lookup
// shows up as a wrong number instead of a null dereference. The key value is only needed for Find
// and is freed before the entry is read.
double MapNumber(CDS_Map* map, const char* key) {
    RValue k;
    RValue_SetString(&k, key);
    DsMapEntry* e = map->Find(k);
    RValue_Free(&k);
    return e != nullptr && e->value.Kind() == VALUE_REAL ? e->value.real : -12345;
}

// Every render state and every sampler state of every stage.
std::vector<uint32_t> AllStates() {
    // Render state s lands at index s, and sampler state s of a stage at kRenderStateCount + stage
    // * kSamplerStateCount + s. Two snapshots can therefore be compared with ==, and the index of
    // a difference names the state.
    std::vector<uint32_t> out;
    for (int32_t s = 0; s < kRenderStateCount; ++s)
        out.push_back(GPUState_GetRenderState(s));
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage)
        for (int32_t s = 0; s < kSamplerStateCount; ++s)
            out.push_back(GPUState_GetSamplerState(stage, s));
    return out;
}

class GpuBuiltinsTest : public GfxTest {
  protected:
    void SetUp() override {
        GfxTest::SetUp();
        // The mode has to be set before Init3DFunctions, because it decides which rows get
        // registered.
        g_Version2Mode = true;
        Init3DFunctions();
        // The last message outlives a test, so it is emptied here; the sampler test later expects
        // it to be still empty.
        Error_SetLastMessage("");
    }
    static bool Reported(const char* message) {
        return Error_LastMessage().find(message) != std::string::npos;
    }
    // As a member it is constructed before SetUp runs and lasts until the fixture is destroyed.
    ErrorCaptureScope m_quiet;
};

TEST_F(GpuBuiltinsTest, RowsAreRegisteredByModeWithTheirCounts) {
    struct Case {
        const char* name;
        int32_t count;
        bool version2, legacy;
    };
    // A count of -1 marks the setters that take either separate values or one array, so the table
    // cannot fix their argument count and the functions check it themselves.
    const Case cases[] = {
        {"draw_flush", 0, true, true},
        {"draw_texture_flush", 0, true, true},
        {"draw_enable_alphablend", 1, false, true},
        {"Quenby_EnableAlphaBlend", 1, false, true},
        {"gpu_get_blendmode", 0, true, false},
        {"gpu_get_texfilter_ext", 1, true, false},
        {"gpu_get_tex_filter_ext", 1, true, false},
        {"gpu_set_fog", -1, true, false},
        {"gpu_set_blendmode_ext", -1, true, false},
        {"gpu_set_blendmode_ext_sepalpha", -1, true, false},
        {"gpu_set_colourwriteenable", -1, true, false},
        {"gpu_set_colorwriteenable", -1, true, false},
        {"gpu_set_tex_max_aniso_ext", 2, true, false},
        {"gpu_get_state", 0, true, false},
        {"gpu_set_state", 1, true, false},
    };
    for (const Case& c : cases) {
        const BuiltinRow* row = nullptr;
        for (size_t i = 0; i < kGpuBuiltinRowCount; ++i)
            if (std::strcmp(kGpuBuiltinRows[i].name, c.name) == 0) row = &kGpuBuiltinRows[i];
        ASSERT_NE(row, nullptr) << c.name;
        EXPECT_EQ(row->argument_count, c.count) << c.name;
        EXPECT_EQ(BuiltinRow_Registered(*row, true, false), c.version2) << c.name;
        EXPECT_EQ(BuiltinRow_Registered(*row, false, false), c.legacy) << c.name;
        // Registered here in version-2 mode (names stay in the table once
        // registered, so absent ones are checked through the row kinds).
        int32_t id = -1;
        if (c.version2) EXPECT_TRUE(Function_FindBuiltin(c.name, &id)) << c.name;
    }
    // 76 gpu names, the two flushes and the two legacy switches.
    EXPECT_EQ(kGpuBuiltinRowCount, 80u);
}

TEST_F(GpuBuiltinsTest, BlendModesReadBackOnlyWhenColourAndAlphaFactorsAgree) {
    for (int mode : {0, 1, 2, 3}) {
        EXPECT_EQ(CallNumber("gpu_set_blendmode", {Real(mode)}), -1);
        EXPECT_EQ(CallNumber("gpu_get_blendmode"), mode);
        EXPECT_EQ(GPUState_GetRenderState(33), 0u);
    }
    // The loop above leaves mode 3 set, so reading 0 here shows that the unknown mode 7 selects
    // mode 0 and is not simply ignored.
    CallNumber("gpu_set_blendmode", {Real(7)});
    EXPECT_EQ(CallNumber("gpu_get_blendmode"), 0);

    // The getter works back from the factors: the pair 5, 2 set by hand reads as mode 1, and 1, 4
    // below as mode 3.
    CallNumber("gpu_set_blendmode_ext", {Real(5), Real(2)});
    EXPECT_EQ(CallNumber("gpu_get_blendmode"), 1);
    // The two-value form accepts a longer array and uses its first two elements; the 99 has no
    // effect. An array of one value is refused, as the fog test shows.
    CallNumber("gpu_set_blendmode_ext", {NumberArray({1, 4, 99})});
    EXPECT_EQ(CallNumber("gpu_get_blendmode"), 3);

    // The colour pair is 5, 6 and the alpha pair 2, 2. No single mode describes both, so the plain
    // getter answers -1 and state 33 turns to 1.
    CallNumber("gpu_set_blendmode_ext_sepalpha", {Real(5), Real(6), Real(2), Real(2)});
    EXPECT_EQ(CallNumber("gpu_get_blendmode"), -1);
    EXPECT_EQ(GPUState_GetRenderState(33), 1u);
    RValue sep = CallBuiltin("gpu_get_blendmode_ext_sepalpha", {});
    EXPECT_EQ(Values(sep), (std::vector<double>{5, 6, 2, 2}));
    RValue_Free(&sep);
}

TEST_F(GpuBuiltinsTest, FogAndColourWriteTakeValuesOrOneArray) {
    // The colour is stored with its top byte filled, so 0x123456 reads back as 0xFF123456.
    CallNumber("gpu_set_fog", {NumberArray({1, 0x123456, 10, 100})});
    RValue fog = CallBuiltin("gpu_get_fog", {});
    EXPECT_EQ(Values(fog), (std::vector<double>{1, double(0xFF123456u), 10, 100}));
    RValue_Free(&fog);

    // With the first argument 0 the colour 0xFF and the range 1 to 2 are dropped: the states keep
    // 0xFF123456 and 100 from the call above.
    CallNumber("gpu_set_fog", {Real(0), Real(0xFF), Real(1), Real(2)});
    EXPECT_EQ(GPUState_GetRenderState(13), 0u);
    EXPECT_EQ(GPUState_GetRenderState(15), 0xFF123456u); // only the switch changes
    EXPECT_EQ(std::bit_cast<float>(GPUState_GetRenderState(18)), 100.0f);

    // The four flags pack into one mask with the first argument in bit 0, so 1, 0, 1, 0 gives 1 +
    // 4 = 5.
    CallNumber("gpu_set_colourwriteenable", {Real(1), Real(0), Real(1), Real(0)});
    EXPECT_EQ(GPUState_GetRenderState(24), 5u);
    // Both spellings write the same mask: it is set through one and read through the other.
    CallNumber("gpu_set_colorwriteenable", {NumberArray({0, 1, 0, 1})});
    RValue mask = CallBuiltin("gpu_get_colourwriteenable", {});
    EXPECT_EQ(Values(mask), (std::vector<double>{0, 1, 0, 1}));
    RValue_Free(&mask);

    struct Bad {
        const char* name;
        std::vector<double> array; // empty: two plain arguments
        const char* message;
    };
    const Bad bad[] = {
        {"gpu_set_fog", {}, "gpu_set_fog() - wrong number of parameters"},
        {"gpu_set_fog", {1, 2, 3}, "gpu_set_fog() - invalid array (must be 4 values)"},
        {"gpu_set_colourwriteenable",
         {1, 1, 1},
         "gpu_set_colourwriteenable() - invalid array (must be 4 values)"},
        {"gpu_set_blendmode_ext", {1}, "gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_set_blendmode_ext_sepalpha",
         {1, 2, 3, 4, 5},
         "gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
    };
    for (const Bad& b : bad) {
        // The snapshot is taken anew for each case, since a refused call must leave every render
        // and sampler state as it was.
        const std::vector<uint32_t> before = AllStates();
        // Emptied for each case, so that a message left by the previous one cannot satisfy the
        // check.
        Error_SetLastMessage("");
        // Two plain arguments fit neither the one-array form nor the four-value form of
        // gpu_set_fog, which brings out the parameter count message.
        std::vector<RValue> args(b.array.empty() ? 2 : 1);
        if (b.array.empty())
            RValue_SetReal(&args[1], 1), RValue_SetReal(&args[0], 1);
        else
            test_support::SetNumberArray(&args[0], b.array);
        EXPECT_EQ(CallNumber(b.name, std::move(args)), -1) << b.name;
        EXPECT_TRUE(Reported(b.message)) << b.name << ": " << Error_LastMessage();
        EXPECT_EQ(AllStates(), before) << b.name;
    }
}

TEST_F(GpuBuiltinsTest, SamplerStatesPerStageAndForAllStages) {
    // The plain setter writes all stages and the _ext one a single stage, so the order matters:
    // the other way round, stage 3 would be overwritten.
    CallNumber("gpu_set_texfilter", {Real(0)});
    CallNumber("gpu_set_texfilter_ext", {Real(3), Real(1)});
    EXPECT_EQ(CallNumber("gpu_get_texfilter"), 0);
    EXPECT_EQ(CallNumber("gpu_get_texfilter_ext", {Real(3)}), 1);
    EXPECT_EQ(GPUState_GetSamplerState(3, 1), 1u); // minification follows
    EXPECT_EQ(GPUState_GetSamplerState(4, 0), 0u);

    CallNumber("gpu_set_texrepeat", {Real(1)});
    CallNumber("gpu_set_texrepeat_ext", {Real(7), Real(0)});
    EXPECT_EQ(CallNumber("gpu_get_texrepeat"), 1);
    EXPECT_EQ(CallNumber("gpu_get_texrepeat_ext", {Real(7)}), 0);
    // The stored value runs opposite to the switch: with repeat off the getter answers 0 while
    // sampler state 3 holds 1.
    EXPECT_EQ(GPUState_GetSamplerState(7, 3), 1u);

    CallNumber("gpu_set_tex_mip_bias_ext", {Real(2), Real(-0.5)});
    // -0.5 is exact in binary floating point, so it can be compared without a tolerance; the same
    // goes for 2.5, 3.25 and 1.5 further down.
    EXPECT_EQ(CallNumber("gpu_get_tex_mip_bias_ext", {Real(2)}), -0.5);

    // A stage outside 0..7 does nothing and reports nothing; getters keep
    // their defaults.
    const std::vector<uint32_t> before = AllStates();
    // 8 is the first stage past the end and -1 the last one before the start.
    EXPECT_EQ(CallNumber("gpu_set_texfilter_ext", {Real(8), Real(1)}), -1);
    EXPECT_EQ(CallNumber("gpu_set_tex_mip_enable_ext", {Real(-1), Real(1)}), -1);
    // The defaults differ by getter: 0 for the filter, -1 for the anisotropy.
    EXPECT_EQ(CallNumber("gpu_get_texfilter_ext", {Real(9)}), 0);
    EXPECT_EQ(CallNumber("gpu_get_tex_max_aniso_ext", {Real(9)}), -1);
    EXPECT_EQ(AllStates(), before);
    EXPECT_EQ(Error_LastMessage(), "");
}

TEST_F(GpuBuiltinsTest, AnisotropyOutsideOneToSixteenIsRefusedOnTheDebugConsole) {
    CallNumber("gpu_set_tex_max_aniso", {Real(4)});
    EXPECT_EQ(CallNumber("gpu_get_tex_max_aniso_ext", {Real(5)}), 4);
    const std::vector<uint32_t> before = AllStates();
    test_support::ConsoleCapture console;
    // 0 and 17 are the nearest values outside the accepted range. The message searched for below
    // names the all-stages setter; the _ext call is checked through the unchanged states.
    CallNumber("gpu_set_tex_max_aniso", {Real(0)});
    CallNumber("gpu_set_tex_max_aniso_ext", {Real(1), Real(17)});
    EXPECT_EQ(AllStates(), before);
    EXPECT_NE(console.Text().find("gpu_set_tex_max_aniso() - value must be between 1 and 16"),
              std::string::npos);
}

TEST_F(GpuBuiltinsTest, StateMapRestoresEveryStateAndHandMadeKeysSetTheirStage) {
    CallNumber("gpu_set_fog", {Real(1), Real(0xFF), Real(2.5), Real(40)});
    CallNumber("gpu_set_tex_max_mip_ext", {Real(7), Real(3.25)});
    const std::vector<uint32_t> saved = AllStates();
    // The builtin creates a new ds_map and hands over its id; the caller has to destroy it, as the
    // end of the test does.
    const int32_t id = int32_t(CallNumber("gpu_get_state"));
    CDS_Map* map = GetDsMap(id);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Size(), 98);
    EXPECT_EQ(MapNumber(map, "fogstart"), 2.5);
    // As an unsigned number the stored colour is above the signed 32-bit range, so the map has to
    // hold it as a positive real.
    EXPECT_EQ(MapNumber(map, "fogcolor"), double(0xFF0000FFu));
    // A number at the end of a key names the sampler stage, here 7.
    EXPECT_EQ(MapNumber(map, "maxmip7"), 3.25);
    EXPECT_EQ(MapNumber(map, "magfilter7"), double(GPUState_GetSamplerState(7, 0)));

    CallNumber("gpu_set_blendmode_ext_sepalpha", {Real(1), Real(2), Real(3), Real(4)});
    CallNumber("gpu_set_fog", {Real(0), Real(0), Real(0), Real(0)});
    CallNumber("gpu_set_texrepeat", {Real(1)});
    CallNumber("gpu_set_tex_max_mip", {Real(0)});
    CallNumber("gpu_set_colourwriteenable", {Real(0), Real(0), Real(0), Real(0)});
    // Without this check the comparison after gpu_set_state could pass even if the calls above had
    // changed nothing.
    ASSERT_NE(AllStates(), saved);
    EXPECT_EQ(CallNumber("gpu_set_state", {Real(id)}), -1);
    // The separate-alpha switch, the fog mode and the other states no key
    // names are not in the map; every state a key names is back.
    EXPECT_EQ(AllStates(), saved);

    const int32_t hand = DsMap_CreateFromPairs({{"magfilter", 0, nullptr},
                                                {"mipmip3", 1.5, nullptr},
                                                {"maxaniso12", 9, nullptr},
                                                {"unknown", 1, nullptr}});
    // Every stage is set to 1 first, so the later reads tell what the map did: "magfilter" without
    // a number clears stage 0 only, and stage 1, which the map does not name, keeps its 1.
    CallNumber("gpu_set_texfilter", {Real(1)});
    CallNumber("gpu_set_state", {Real(hand)});
    EXPECT_EQ(GPUState_GetSamplerState(0, 0), 0u);
    EXPECT_EQ(GPUState_GetSamplerState(1, 0), 1u);
    EXPECT_EQ(std::bit_cast<float>(GPUState_GetSamplerState(3, 5)), 1.5f);
    // There is no stage 12, so the 9 must land nowhere, neither in stage 1 nor in stage 2 through
    // a misread number.
    for (int32_t stage = 0; stage < kSamplerStageCount; ++stage)
        EXPECT_NE(GPUState_GetSamplerState(stage, 8), 9u);

    CallNumber("gpu_set_state", {Real(987654)});
    EXPECT_TRUE(Reported("gpu_set_state() - ds_map index is invalid"));
    DsMap_DestroyId(id);
    DsMap_DestroyId(hand);
}

TEST_F(GpuBuiltinsTest, FlushesAnswerZero) {
    // The flushes answer 0, unlike the state setters above, which answer -1.
    EXPECT_EQ(CallNumber("draw_flush"), 0);
    EXPECT_EQ(CallNumber("draw_texture_flush"), 0);
}

} // namespace
