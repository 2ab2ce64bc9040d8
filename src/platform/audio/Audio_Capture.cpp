// The OpenAL capture backend and the scripted stand-in.
#include "platform/audio/Audio_Capture.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cstring>

namespace {

// Hands each call straight to OpenAL's capture functions and keeps no state of its own: the handle
// that Open gives out is the ALCdevice itself, so each other call only casts it back.
class COpenALCapture : public IAudioCapture {
public:
    std::vector<std::string> DeviceNames() override {
        std::vector<std::string> names;
        const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
        // A sequence of zero-terminated names ended by an empty one.
        for (const ALCchar* p = list; p != nullptr && *p != '\0'; p += std::strlen(p) + 1) names.emplace_back(p);
        return names;
    }
    void* Open(const char* name, int rate, int ringSamples) override {
        return alcCaptureOpenDevice(name, ALCuint(rate), AL_FORMAT_MONO16, ringSamples);
    }
    void Start(void* device) override { alcCaptureStart(static_cast<ALCdevice*>(device)); }
    void Stop(void* device) override { alcCaptureStop(static_cast<ALCdevice*>(device)); }
    void Close(void* device) override { alcCaptureCloseDevice(static_cast<ALCdevice*>(device)); }
    int Available(void* device) override {
        // Starts at 0, so a query that writes nothing reads as no samples waiting.
        ALCint n = 0;
        alcGetIntegerv(static_cast<ALCdevice*>(device), ALC_CAPTURE_SAMPLES, 1, &n);
        return n;
    }
    void Take(void* device, int16_t* out, int count) override {
        alcCaptureSamples(static_cast<ALCdevice*>(device), out, count);
    }
};

COpenALCapture g_openalCapture;
IAudioCapture* g_capture = &g_openalCapture;

}  // namespace

IAudioCapture* AudioCapture() { return g_capture; }

// Only the pointer is kept: an installed backend must outlive its use, and the replaced one is not
// deleted. Passing the answer back in restores it.
IAudioCapture* AudioCapture_Install(IAudioCapture* capture) {
    IAudioCapture* previous = g_capture;
    g_capture = capture != nullptr ? capture : &g_openalCapture;
    return previous;
}

void* CScriptedCapture::Open(const char* name, int, int ringSamples) {
    // Null is tested first, since comparing a std::string with a null pointer is undefined.
    if (name == nullptr || std::find(m_names.begin(), m_names.end(), name) == m_names.end()) return nullptr;
    auto* d = new SDevice;
    d->name = name;
    d->ring = ringSamples;
    m_open.push_back(d);
    return d;
}

void CScriptedCapture::Start(void* device) { static_cast<SDevice*>(device)->started = true; }
void CScriptedCapture::Stop(void* device) { static_cast<SDevice*>(device)->started = false; }

void CScriptedCapture::Close(void* device) {
    auto* d = static_cast<SDevice*>(device);
    // Leaves the list before it is freed, because Advance walks m_open.
    m_open.erase(std::remove(m_open.begin(), m_open.end(), d), m_open.end());
    delete d;
}

int CScriptedCapture::Available(void* device) { return static_cast<SDevice*>(device)->waiting; }

void CScriptedCapture::Take(void* device, int16_t* out, int count) {
    auto* d = static_cast<SDevice*>(device);
    count = std::min(count, d->waiting);
    // The sign flips every 20 samples: phases 0 to 19 give +1000 at the default amplitude, 20 to
    // 39 give -1000. The phase lives in the device, so the wave runs on unbroken from one Take to
    // the next.
    for (int i = 0; i < count; ++i, ++d->phase) out[i] = (d->phase / 20) % 2 == 0 ? m_amplitude : int16_t(-m_amplitude);
    d->waiting -= count;
}

void CScriptedCapture::Advance(int count) {
    // Samples beyond the ring are dropped: with a ring of 100 and 90 waiting, 30 more leave 100.
    for (SDevice* d : m_open)
        if (d->started) d->waiting = std::min(d->ring, d->waiting + count);
}
