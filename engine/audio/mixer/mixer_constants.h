// The mixer's enumeration values, error codes and sample formats. The values
// are part of the mixer's interface: callers and the sound layers above pass
// them unchanged.
#pragma once

#include <cstdint>

namespace al {

// Errors (the last-error word).
constexpr uint32_t kNoError = 0;
constexpr uint32_t kInvalidName = 0xA001;
constexpr uint32_t kInvalidEnum = 0xA002;
constexpr uint32_t kInvalidValue = 0xA003;

// Source properties.
constexpr uint32_t kSourceRelative = 0x202;
constexpr uint32_t kConeInnerAngle = 0x1001;
constexpr uint32_t kConeOuterAngle = 0x1002;
constexpr uint32_t kPitch = 0x1003;
constexpr uint32_t kPosition = 0x1004;
constexpr uint32_t kDirection = 0x1005;
constexpr uint32_t kVelocity = 0x1006;
constexpr uint32_t kLooping = 0x1007;
constexpr uint32_t kBuffer = 0x1009;
constexpr uint32_t kGain = 0x100A;
constexpr uint32_t kMinGain = 0x100D;
constexpr uint32_t kMaxGain = 0x100E;
constexpr uint32_t kOrientation = 0x100F;
constexpr uint32_t kSourceState = 0x1010;
constexpr uint32_t kBuffersQueued = 0x1015;
constexpr uint32_t kBuffersProcessed = 0x1016;
constexpr uint32_t kReferenceDistance = 0x1020;
constexpr uint32_t kRolloffFactor = 0x1021;
constexpr uint32_t kConeOuterGain = 0x1022;
constexpr uint32_t kMaxDistance = 0x1023;
constexpr uint32_t kSecOffset = 0x1024;
constexpr uint32_t kSampleOffset = 0x1025;
constexpr uint32_t kByteOffset = 0x1026;
constexpr uint32_t kSourceType = 0x1027;
constexpr uint32_t kDopplerFactor = 0xC000;
constexpr uint32_t kDistanceModel = 0xD000;
constexpr uint32_t kNoSpatialisation = 0xE000; // the engine's own

// Source states and the one source type.
constexpr uint32_t kInitial = 0x1011;
constexpr uint32_t kPlaying = 0x1012;
constexpr uint32_t kPaused = 0x1013;
constexpr uint32_t kStopped = 0x1014;
constexpr uint32_t kSourceTypeUndetermined = 0x1030;

// Buffer properties.
constexpr uint32_t kFrequency = 0x2001;
constexpr uint32_t kBits = 0x2002;
constexpr uint32_t kChannels = 0x2003;
constexpr uint32_t kSize = 0x2004;

// Distance models; 0 (none) or any value outside 0xD001-0xD006 attenuates nothing.
constexpr uint32_t kNone = 0;
constexpr uint32_t kInverseDistance = 0xD001;
constexpr uint32_t kInverseDistanceClamped = 0xD002;
constexpr uint32_t kLinearDistance = 0xD003;
constexpr uint32_t kLinearDistanceClamped = 0xD004;
constexpr uint32_t kExponentDistance = 0xD005;
constexpr uint32_t kExponentDistanceClamped = 0xD006;

// Device queries.
constexpr uint32_t kDeviceSpecifier = 0x1005;
constexpr uint32_t kCaptureDeviceSpecifier = 0x310;
constexpr uint32_t kCaptureSamples = 0x312;

// Sample formats: buffers take the first eight; the multichannel codes
// describe output devices only.
constexpr uint32_t kFormatMono8 = 0x1100;
constexpr uint32_t kFormatMono16 = 0x1101;
constexpr uint32_t kFormatStereo8 = 0x1102;
constexpr uint32_t kFormatStereo16 = 0x1103;
constexpr uint32_t kFormatMonoFloat32 = 0x10010;
constexpr uint32_t kFormatStereoFloat32 = 0x10011;
constexpr uint32_t kFormatMonoDouble = 0x10012;
constexpr uint32_t kFormatStereoDouble = 0x10013;
constexpr uint32_t kFormatQuad8 = 0x1204;
constexpr uint32_t kFormatQuad16 = 0x1205;
constexpr uint32_t kFormatQuad32 = 0x1206;
constexpr uint32_t kFormat51Chn8 = 0x120A;
constexpr uint32_t kFormat51Chn16 = 0x120B;
constexpr uint32_t kFormat51Chn32 = 0x120C;
constexpr uint32_t kFormat61Chn8 = 0x120D;
constexpr uint32_t kFormat61Chn16 = 0x120E;
constexpr uint32_t kFormat61Chn32 = 0x120F;
constexpr uint32_t kFormat71Chn8 = 0x1210;
constexpr uint32_t kFormat71Chn16 = 0x1211;
constexpr uint32_t kFormat71Chn32 = 0x1212;

} // namespace al

// Bytes per sample and channel count of a format code; 0 for both when the
// code is unknown.
uint32_t FormatBytesPerSample(uint32_t format);
uint32_t FormatChannels(uint32_t format);
// True for the eight codes a buffer accepts.
bool Format_IsBufferFormat(uint32_t format);
