// Test helpers: the script engine's lookup and interpreter host built from
// plain functions, so that a test fills in only what it needs (an entry left
// null gives the null implementation's answer).
#pragma once

#include "script/Builtin_Functions.h"
#include "script/Code_Interpret.h"

struct TestFunctionLookup : IFunctionLookup {
    int (*scriptFind)(const char* name) = nullptr;
    int (*extensionFind)(const char* name) = nullptr;
    int (*extensionArgCount)(int id) = nullptr;

    int ScriptFind(const char* name) override {
        return scriptFind ? scriptFind(name) : IFunctionLookup::ScriptFind(name);
    }
    int ExtensionFind(const char* name) override {
        return extensionFind ? extensionFind(name) : IFunctionLookup::ExtensionFind(name);
    }
    int ExtensionArgCount(int id) override {
        return extensionArgCount ? extensionArgCount(id) : IFunctionLookup::ExtensionArgCount(id);
    }
};

struct TestInterpretHost : ICodeInterpretHost {
    bool (*scriptPerform)(int index, CInstance* self, CInstance* other, int argc, SValue* result,
                          const SValue* args) = nullptr;
    bool (*extensionCall)(int index, CInstance* self, CInstance* other, int argc, const SValue* args,
                          SValue* result) = nullptr;

    bool ScriptPerform(int index, CInstance* self, CInstance* other, int argc, SValue* result,
                       const SValue* args) override {
        return scriptPerform && scriptPerform(index, self, other, argc, result, args);
    }
    bool ExtensionCall(int index, CInstance* self, CInstance* other, int argc, const SValue* args,
                       SValue* result) override {
        return extensionCall && extensionCall(index, self, other, argc, args, result);
    }
};
