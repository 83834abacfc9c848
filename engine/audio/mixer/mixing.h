// The mixer proper. The device's thread mixes blocks of frames: every playing
// source of the current context whose listener mask meets the device's is
// resampled (14-bit fixed-point steps, linear interpolation), attenuated,
// panned and summed into a float mix, which is converted to the device's
// format; then every playing source is advanced by the frames just played.
// Both block operations hold the current context's lock for the whole block
// and do nothing without a current context.
//
// Positions advance in 64-bit arithmetic. A source whose current buffer holds
// no frames is not mixed; a looping source whose loop start is not below its
// buffer's length plays to the end as a non-looping one.
#pragma once

#include <cstdint>

#include "engine/audio/mixer/mixer_context.h"
#include "engine/audio/mixer/mixer_device.h"

// Builds the device's slot count, slot table and panning table from its
// format; devices of formats without a layout keep their slot count.
void aluInitPanning(ALCdevice_struct* device);

// Mixes one block into output, in the device's format (8-bit devices get
// nothing written).
void aluMixData(ALCdevice_struct* device, void* output, uint32_t frames);

// Advances every playing source with a current buffer by the block.
void aluUpdateSources(ALCdevice_struct* device, uint32_t frames);

// The gains per output slot and the doppler ratio of a source for one block.
MixParams CalcSourceParams(const MixerSource* source, const MixerContext* context,
                           const ALCdevice_struct* device, float gain);

// The resampling step of a source on a device: the source's buffer frames per
// device frame in 14-bit fixed point.
uint32_t Mixer_SourceStep(const MixerSource* source, const ALCdevice_struct* device);

// The engine-clock time of the last mixed block (0 before the first); the
// sound manager sets it while it is still 0.
int64_t Mixer_LastBlockTime();
void Mixer_SetLastBlockTime(int64_t microseconds);
