// Benchmark driver of the virtual machine. With a script file (bench/vm/*.wfs)
// it compiles the file's scripts and main program, runs the program once and
// prints its time and checksum; without arguments it measures the cost of
// running a tiny event (x += 1) through Code_Execute.
//
// "bench_vm -l file" also lists the compiled bytecode on stderr.
#include "script/VM_Asm.h"
#include "script_bench.h"

namespace {

void List(const char* name, const CCode* code) {
    if (code->m_pBytecode == nullptr) return;
    const VMBuffer* b = code->m_pBytecode;
    std::string text =
        VM_Disassemble(reinterpret_cast<const uint32_t*>(b->m_pBuffer), b->m_size / 4, VM_DISASM_OFFSETS);
    std::fprintf(stderr, "; %s\n%s\n", name, text.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    scriptbench::Setup();
    bool list = false;
    if (argc > 2 && std::strcmp(argv[1], "-l") == 0) {
        list = true;
        ++argv;
        --argc;
    }
    int rc = 0;
    if (argc > 1) {
        rc = scriptbench::RunFile(argv[1], list ? List : nullptr);
    } else {
        const double ns = scriptbench::TinyEventNs(2000000);
        if (ns < 0)
            rc = 1;
        else
            std::printf("tiny event (x += 1) through Code_Execute: %.1f ns per run\n", ns);
    }
    VM_Shutdown();
    return rc;
}
