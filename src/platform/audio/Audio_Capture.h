// Capture devices (microphones): the names of those present, and one open
// device per recording, delivering 16-bit mono samples. The OpenAL capture
// backend is the default; tests install the scripted stand-in, whose
// devices "hear" a tone they are told to produce.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IAudioCapture {
public:
    virtual ~IAudioCapture() = default;
    virtual std::vector<std::string> DeviceNames() = 0;
    // A handle for the named device opened at rate Hz, mono 16-bit, with a
    // ring of ringSamples samples; null when it does not open.
    virtual void* Open(const char* name, int rate, int ringSamples) = 0;
    virtual void Start(void* device) = 0;
    virtual void Stop(void* device) = 0;
    virtual void Close(void* device) = 0;
    // Samples waiting to be taken.
    virtual int Available(void* device) = 0;
    // Takes count samples (count not above Available).
    virtual void Take(void* device, int16_t* out, int count) = 0;
};

// The capture backend in use (OpenAL's unless one was installed).
IAudioCapture* AudioCapture();
// Installs a backend (null: OpenAL's); answers the one it replaces.
IAudioCapture* AudioCapture_Install(IAudioCapture* capture);

// The stand-in: devices by the given names; each open device yields, per
// Advance (frames), that many samples of a square wave of the amplitude.
class CScriptedCapture : public IAudioCapture {
public:
    explicit CScriptedCapture(std::vector<std::string> names, int16_t amplitude = 1000)
        : m_names(std::move(names)), m_amplitude(amplitude) {}
    std::vector<std::string> DeviceNames() override { return m_names; }
    void* Open(const char* name, int rate, int ringSamples) override;
    void Start(void* device) override;
    void Stop(void* device) override;
    void Close(void* device) override;
    int Available(void* device) override;
    void Take(void* device, int16_t* out, int count) override;
    // Every started device hears count more samples (up to its ring).
    void Advance(int count);
    int OpenCount() const { return int(m_open.size()); }

private:
    struct SDevice {
        std::string name;
        int ring = 0;
        int waiting = 0;
        int64_t phase = 0;
        bool started = false;
    };
    std::vector<std::string> m_names;
    int16_t m_amplitude;
    std::vector<SDevice*> m_open;
};
