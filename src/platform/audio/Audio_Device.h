// The sound device: OpenAL Soft's output device with its context, or its
// loopback device, which renders the mix into memory when asked (tests hear
// what a game plays through it). One device at a time; its context is the
// current OpenAL context while it is open. OpenAL Soft's own settings
// (ALSOFT_DRIVERS, ALSOFT_CONF) choose and tune the output.
#pragma once

#include <cstdint>
#include <string>

// The number of mono sources asked for when the context is made: room for
// the voices, the sync groups and the older system's sounds.
constexpr int kAudioDeviceMonoSources = 512;

// Starts opening the default output device (and making its context) on a
// worker thread, so that the runner's start-up goes on meanwhile; the next
// AudioDevice_Open waits for it and takes its result. Nothing when a device
// is open or an early open is under way. A device nobody takes is closed by
// AudioDevice_Close, AudioDevice_OpenLoopback or at the process's exit.
void AudioDevice_OpenEarly();
// Opens the default output device and makes its context current. False (with
// a reason in AudioDevice_LastError) when there is none. An early open under
// way gives its device and context (or its failure) instead of a new open.
bool AudioDevice_Open();
// Opens the loopback device at the rate (stereo, 16-bit) and makes its
// context current; nothing is heard, AudioDevice_Render mixes on demand.
bool AudioDevice_OpenLoopback(int rate);
// Mixes the next frames of the loopback device into out (interleaved stereo
// 16-bit, 2 * frames values). Silence when the open device is not loopback.
void AudioDevice_Render(int16_t* out, int frames);
// Destroys the context and closes the device (nothing when none is open),
// and the device of an early open nobody took.
void AudioDevice_Close();
bool AudioDevice_IsOpen();
// The device's name, or "" when none is open.
std::string AudioDevice_Name();
const std::string& AudioDevice_LastError();
