// OpenAL Soft's devices and the one context the runner plays through.
#include "platform/audio/Audio_Device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <cstring>

namespace {

ALCdevice* g_device = nullptr;
ALCcontext* g_context = nullptr;
bool g_loopback = false;
std::string g_lastError;

LPALCLOOPBACKOPENDEVICESOFT g_loopbackOpen = nullptr;
LPALCISRENDERFORMATSUPPORTEDSOFT g_formatSupported = nullptr;
LPALCRENDERSAMPLESSOFT g_render = nullptr;

bool LoadLoopback() {
    if (g_render != nullptr) return true;
    if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return false;
    g_loopbackOpen = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    g_formatSupported =
        reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
    g_render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    return g_loopbackOpen != nullptr && g_formatSupported != nullptr && g_render != nullptr;
}

// Makes the context with the attributes (zero-terminated) and makes it
// current; closes the device on failure.
bool MakeContext(const ALCint* attributes) {
    g_context = alcCreateContext(g_device, attributes);
    if (g_context == nullptr || alcMakeContextCurrent(g_context) != ALC_TRUE) {
        g_lastError = "the audio context could not be made";
        AudioDevice_Close();
        return false;
    }
    alGetError();
    return true;
}

}  // namespace

bool AudioDevice_Open() {
    AudioDevice_Close();
    g_device = alcOpenDevice(nullptr);
    if (g_device == nullptr) {
        g_lastError = "no audio output device could be opened";
        return false;
    }
    const ALCint attributes[] = {ALC_MONO_SOURCES, kAudioDeviceMonoSources, 0};
    if (!MakeContext(attributes)) return false;
    g_loopback = false;
    return true;
}

bool AudioDevice_OpenLoopback(int rate) {
    AudioDevice_Close();
    if (!LoadLoopback()) {
        g_lastError = "the loopback device is not available";
        return false;
    }
    g_device = g_loopbackOpen(nullptr);
    if (g_device == nullptr || !g_formatSupported(g_device, rate, ALC_STEREO_SOFT, ALC_SHORT_SOFT)) {
        g_lastError = "the loopback device could not be opened";
        if (g_device != nullptr) alcCloseDevice(g_device);
        g_device = nullptr;
        return false;
    }
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, rate, ALC_MONO_SOURCES, kAudioDeviceMonoSources,
                                 ALC_HRTF_SOFT, ALC_FALSE, 0};
    if (!MakeContext(attributes)) return false;
    g_loopback = true;
    return true;
}

void AudioDevice_Render(int16_t* out, int frames) {
    if (frames <= 0) return;
    if (g_device == nullptr || !g_loopback) {
        std::memset(out, 0, sizeof(int16_t) * 2 * size_t(frames));
        return;
    }
    g_render(g_device, out, frames);
}

void AudioDevice_Close() {
    if (g_context != nullptr) {
        if (alcGetCurrentContext() == g_context) alcMakeContextCurrent(nullptr);
        alcDestroyContext(g_context);
        g_context = nullptr;
    }
    if (g_device != nullptr) alcCloseDevice(g_device);
    g_device = nullptr;
    g_loopback = false;
}

bool AudioDevice_IsOpen() { return g_context != nullptr; }

std::string AudioDevice_Name() {
    if (g_device == nullptr) return "";
    const ALCchar* name = alcGetString(g_device, ALC_DEVICE_SPECIFIER);
    return name != nullptr ? name : "";
}

const std::string& AudioDevice_LastError() { return g_lastError; }
