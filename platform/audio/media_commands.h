// Media-control command strings, the way the game's CD builtins speak to the
// system: "open cdaudio", "status cdaudio number of tracks", "play cdaudio
// from 2 to 6" and so on. The default interpreter knows one device, "cdaudio",
// the audio CD in the Linux CD-ROM drive /dev/cdrom, driven through the
// kernel's CD-ROM requests; any other device, an unknown command or a missing
// drive answers an error with an empty reply. Nothing is ever handed to a
// shell. Tests put a sender of their own in place (Media_SetSender).
//
// Time formats: "milliseconds" (or "ms"), counted from the start of the disc,
// and "tmsf", track:minutes:seconds:frames with 75 frames a second (a position
// reply is "TT:MM:SS:FF"; a position given to play or seek may stop after any
// part, so "4" is the start of track 4 and "4:2:5" two minutes five seconds
// into it).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr uint32_t kMediaErrorNone = 0;
constexpr uint32_t kMediaErrorNoDevice = 1;     // no such device, or the drive cannot be opened
constexpr uint32_t kMediaErrorBadCommand = 2;   // not a command this device knows
constexpr uint32_t kMediaErrorNotReady = 3;     // no disc, or no audio track there
constexpr uint32_t kMediaErrorDeviceFailed = 4; // the drive refused the request

// Sends one command; the reply text (cut to reply_size - 1 bytes and ended by
// a zero byte) goes to `reply` when it is not null. Returns an error code.
using MediaCommandSender = uint32_t (*)(const char* command, char* reply, size_t reply_size);
uint32_t Media_SendString(const char* command, char* reply, size_t reply_size);
// Puts a sender in place and returns the one it replaces; null restores the
// default interpreter.
MediaCommandSender Media_SetSender(MediaCommandSender sender);

// The default interpreter's drive: the device file it opens and the function
// that makes its CD-ROM requests (answering as ioctl does). Tests put a
// simulated drive in place; null for either restores /dev/cdrom and the
// kernel. Closes the drive and returns to milliseconds.
using MediaDriveRequest = int (*)(int fd, unsigned long request, void* argument);
void Media_SetDrive(const char* path, MediaDriveRequest request);

} // namespace platform
