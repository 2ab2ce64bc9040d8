// A game's shaders translated in a helper process: the helper is a fork of
// the runner that translates the sources one after another and sends each
// result back as a record the moment it has it. When the helper dies or
// stops answering, the source it was working on is the culprit: it fails,
// and a new helper goes on after it.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/Graphics_State.h"
#include "graphics/Shader_Translate.h"
#include "platform/os/OS_Contained.h"
#include "platform/os/OS_Signals.h"
#include "platform/os/OS_Time.h"

namespace {

// The helpers started so far and the one that checks sources one by one.
struct SShaderHelpers final : public CGraphicsPart {
    static constexpr EGraphicsPart kPart = EGraphicsPart::ShaderHelper;
    int runs = 0;
    COSContainedServer server;
};
SShaderHelpers& Helpers() { return GR_Part<SShaderHelpers>(); }

// ------------------------------------------------------------ records

class CWriter {
public:
    std::string bytes;
    void U32(uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); }
    void I32(int v) { U32(uint32_t(v)); }
    void Text(const std::string& s) {
        U32(uint32_t(s.size()));
        bytes += s;
    }
};

class CReader {
public:
    CReader(const char* p, size_t n) : m_p(p), m_end(p + n) {}
    bool U32(uint32_t* v) {
        if (size_t(m_end - m_p) < 4) return false;
        std::memcpy(v, m_p, 4);
        m_p += 4;
        return true;
    }
    bool I32(int* v) {
        uint32_t u;
        if (!U32(&u)) return false;
        *v = int(u);
        return true;
    }
    bool Text(std::string* s) {
        uint32_t n;
        if (!U32(&n) || size_t(m_end - m_p) < n) return false;
        s->assign(m_p, n);
        m_p += n;
        return true;
    }
    // A count of items that need at least `each` bytes apiece.
    bool Count(uint32_t* n, size_t each) { return U32(n) && size_t(m_end - m_p) / each >= *n; }
    bool AtEnd() const { return m_p == m_end; }

private:
    const char* m_p;
    const char* m_end;
};

std::string Encode(uint32_t index, bool ok, const SShaderTranslation& t) {
    CWriter w;
    w.U32(index);
    w.U32(ok ? 1 : 0);
    w.Text(t.error);
    w.Text(t.code.glsl);
    w.Text(t.code.block);
    w.U32(t.code.blockSize);
    w.U32(t.code.inputLocations);
    w.U32(t.code.carriedRegisters);
    w.Text(t.code.carriedGlsl);
    w.U32(uint32_t(t.code.slots.size()));
    for (const D3DShaderSlot& s : t.code.slots) {
        w.U32(s.set | uint32_t(s.kind) << 8 | uint32_t(s.components) << 16);
        w.U32(s.reg | uint32_t(s.count) << 16);
        w.U32(s.offset);
        w.U32(s.stride);
    }
    w.U32(uint32_t(t.code.samplers.size()));
    for (const D3DShaderSampler& s : t.code.samplers) {
        w.Text(s.name);
        w.U32(s.unit);
    }
    w.U32(uint32_t(t.constants.size()));
    for (const SShaderConstant& k : t.constants) {
        w.Text(k.name);
        for (int v :
             {k.registerSet, k.registerIndex, k.registerCount, k.cls, k.type, k.rows, k.columns, k.elements, k.bytes})
            w.I32(v);
    }
    CWriter framed;
    framed.Text(w.bytes);
    return framed.bytes;
}

bool Decode(CReader& r, uint32_t* index, bool* ok, SShaderTranslation* t) {
    uint32_t flag = 0, n = 0;
    if (!r.U32(index) || !r.U32(&flag) || !r.Text(&t->error) || !r.Text(&t->code.glsl) || !r.Text(&t->code.block) ||
        !r.U32(&t->code.blockSize) || !r.U32(&t->code.inputLocations) || !r.U32(&t->code.carriedRegisters) ||
        !r.Text(&t->code.carriedGlsl) || !r.Count(&n, 16))
        return false;
    *ok = flag == 1;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t a, b, offset, stride;
        if (!r.U32(&a) || !r.U32(&b) || !r.U32(&offset) || !r.U32(&stride)) return false;
        t->code.slots.push_back(D3DShaderSlot{uint8_t(a), uint8_t(a >> 8), uint8_t(a >> 16), uint16_t(b),
                                              uint16_t(b >> 16), offset, stride});
    }
    // A carried form takes one register for each constant, and has a text.
    if (t->code.carriedRegisters > kD3DMaxCarriedRegisters || t->code.carriedRegisters != t->code.slots.size() ||
        t->code.carriedGlsl.empty())
        t->code.carriedRegisters = 0;
    if (!r.Count(&n, 8)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        D3DShaderSampler s;
        uint32_t unit;
        if (!r.Text(&s.name) || !r.U32(&unit)) return false;
        s.unit = unit;
        t->code.samplers.push_back(std::move(s));
    }
    if (!r.Count(&n, 40)) return false;
    for (uint32_t i = 0; i < n; ++i) {
        SShaderConstant k;
        if (!r.Text(&k.name) || !r.I32(&k.registerSet) || !r.I32(&k.registerIndex) || !r.I32(&k.registerCount) ||
            !r.I32(&k.cls) || !r.I32(&k.type) || !r.I32(&k.rows) || !r.I32(&k.columns) || !r.I32(&k.elements) ||
            !r.I32(&k.bytes))
            return false;
        t->constants.push_back(std::move(k));
    }
    return r.AtEnd();
}

// Why a load gave up when a stop was asked for, in its checks or its helpers.
constexpr const char* kStopped = "the load was stopped";

std::string Failure(EContainedEnd end, int sourceMs) {
    if (end == EContainedEnd::NotStarted) return "the shader compiler could not be started";
    if (end == EContainedEnd::TimedOut)
        return "the shader compiler gave up on this source (it took longer than " + std::to_string(sourceMs / 1000) +
               " seconds)";
    return "the shader compiler failed on this source (it crashed or ran out of memory)";
}

}  // namespace

int Shader_HelperRuns() { return Helpers().runs; }

bool Shader_FrontEndSurvives(const char* source, size_t length, bool vertex) {
    // One helper serves source after source until the front end kills it.
    COSContainedServer& server = Helpers().server;
    if (!server.Running()) {
        ++Helpers().runs;
        server.Start(
            [](const std::string& request) {
                if (request.empty()) return std::string();
                Shader_FrontEnd(request.data() + 1, request.size() - 1, request[0] == 'v');
                return std::string("y");
            },
            SShaderLoadLimits{}.helperMemoryBytes);
    }
    std::string request(1, vertex ? 'v' : 'p'), reply;
    request.append(source, length);
    return server.Ask(request, kShaderTranslateTimeoutMs, &reply) && reply == "y";
}

std::string Shader_TranslateAll(const std::vector<SShaderJob>& jobs, std::vector<SShaderTranslation>* results,
                                std::vector<bool>* ok, const SShaderLoadLimits& limits) {
    results->assign(jobs.size(), SShaderTranslation{});
    ok->assign(jobs.size(), false);
    auto notTried = [&](size_t job, const std::string& why) {
        SShaderTranslation& t = (*results)[job];
        t = SShaderTranslation{};
        t.notTried = true;
        t.error = "the shader compiler was not run on this source: " + why;
    };
    const int64_t start = OS_MonotonicMicros();
    auto elapsedMs = [&] { return (OS_MonotonicMicros() - start) / 1000; };

    // What the limits refuse never reaches a helper. The checks of the load
    // share one budget of work, and a stop ends them (the source being
    // checked too): the sources left are not tried.
    std::vector<uint32_t> pending;
    std::string checksGaveUp;
    SShaderCheckWork load;
    for (size_t i = 0; i < jobs.size(); ++i) {
        if (checksGaveUp.empty() && OS_StopRequested())
            checksGaveUp = kStopped;
        else if (checksGaveUp.empty() &&
                 (load.steps > kShaderMaxLoadCheckSteps || load.madeTokens > kShaderMaxLoadMacroTokens))
            checksGaveUp = "the macros of this load's sources expand too far";
        if (!checksGaveUp.empty()) {
            notTried(i, checksGaveUp);
            continue;
        }
        SShaderCheckWork work;
        const bool passed = Shader_CheckSource(jobs[i].source, jobs[i].length, &(*results)[i].error, &work);
        load.steps += work.steps;
        load.madeTokens += work.madeTokens;
        if (work.stopped) {
            checksGaveUp = kStopped;
            notTried(i, checksGaveUp);
        } else if (passed) {
            pending.push_back(uint32_t(i));
        }
    }
    // (After a stop during the checks the loop below tries none of them.)
    int lost = 0;
    std::string gaveUp;
    size_t next = 0;  // the first pending job without an answer
    while (next < pending.size()) {
        const int64_t left = limits.loadMs - elapsedMs();
        if (OS_StopRequested())
            gaveUp = kStopped;
        else if (left <= 0)
            gaveUp = "the shader compiler ran out of time for this load";
        else if (lost >= limits.lostHelpers)
            gaveUp = "the shader compiler failed on " + std::to_string(lost) + " sources of this load";
        if (!gaveUp.empty()) break;
        const size_t first = next;
        ++Helpers().runs;
        SContainedLimits contained;
        contained.idleMs = limits.sourceMs;
        contained.totalMs = left;
        contained.memoryBytes = limits.helperMemoryBytes;
        const SContainedRun run = OS_RunContained(
            [&](int fd) {
                for (size_t k = first; k < pending.size(); ++k) {
                    const SShaderJob& job = jobs[pending[k]];
                    SShaderTranslation t;
                    const bool translated = Shader_Translate(job.source, job.length, job.vertex, &t);
                    const std::string record = Encode(pending[k], translated, t);
                    if (!OS_ContainedWrite(fd, record.data(), record.size())) return 1;
                }
                return 0;
            },
            contained);
        // The answers in order, each for the next pending job; a damaged one ends the reading.
        CReader frames(run.output.data(), run.output.size());
        std::string frame;
        while (next < pending.size() && frames.Text(&frame)) {
            CReader r(frame.data(), frame.size());
            uint32_t index = 0;
            bool translated = false;
            SShaderTranslation t;
            if (!Decode(r, &index, &translated, &t) || index != pending[next]) break;
            (*results)[index] = std::move(t);
            (*ok)[index] = translated;
            ++next;
        }
        if (next == pending.size()) break;
        if (run.end == EContainedEnd::NotStarted) {
            for (size_t k = next; k < pending.size(); ++k) (*results)[pending[k]].error = Failure(run.end, 0);
            break;
        }
        // Stopped, or out of the load's time: the source it was on is not to blame.
        if (run.end == EContainedEnd::Stopped || elapsedMs() >= limits.loadMs) continue;
        // The helper ended before answering this one: it is the culprit.
        ++lost;
        (*results)[pending[next]] = SShaderTranslation{};
        (*results)[pending[next]].error =
            Failure(run.end == EContainedEnd::TimedOut ? run.end : EContainedEnd::Crashed, limits.sourceMs);
        ++next;
    }
    for (size_t k = next; k < pending.size() && !gaveUp.empty(); ++k) notTried(pending[k], gaveUp);
    return checksGaveUp.empty() ? gaveUp : checksGaveUp;
}
