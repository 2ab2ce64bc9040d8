// What the sound resource builtins and the sound and CD actions ask of the
// audio layer, which lies above this one. The audio layer installs its
// implementation at start-up; the null one answers as a game without sounds
// (nothing exists, nothing plays, the CD drive has no disc).
#pragma once

#include <cstdint>

#include "foundation/Service.h"

class ISoundServices {
public:
    virtual ~ISoundServices() = default;
    // Sound resources (whichever sound system the game uses).
    virtual bool Exists(int32_t) { return false; }
    virtual const char* Name(int32_t) { return "<undefined>"; }
    virtual int32_t Kind(int32_t) { return -1; }
    virtual int32_t Preload(int32_t) { return -1; }
    virtual void Discard(int32_t) {}
    virtual void Restore(int32_t) {}
    // Results as the builtins answer them.
    virtual int32_t Add(const char*, int32_t, bool) { return 0; }
    virtual int32_t Replace(int32_t, const char*, int32_t, bool) { return 0; }
    virtual int32_t Delete(int32_t) { return 0; }
    // The sound actions.
    virtual void ActionPlay(int32_t, bool) {}
    virtual void ActionStop(int32_t) {}
    virtual bool ActionIsPlaying(int32_t) { return false; }
    // CD audio.
    virtual void CdPlay(int32_t, int32_t) {}
    virtual void CdStop() {}
    virtual void CdPause() {}
    virtual void CdResume() {}
    virtual bool CdPresent() { return false; }
    virtual bool CdPlaying() { return false; }
};
extern TService<ISoundServices> g_SoundServices;
