// Helpers for tests that touch the file system: a temporary folder removed
// afterwards, a scoped current folder and environment variable, and a console
// that records what the code under test logs.
#pragma once

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/Console.h"

namespace wftest {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed (with
// permissions restored first) when the object goes.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        for (int i = 0; i < 100; ++i) {
            fs::path p = fs::temp_directory_path() / ("wf_test_" + std::to_string(rd()));
            std::error_code ec;
            if (fs::create_directory(p, ec)) {
                // Canonical, so comparisons with mapped paths hold even when
                // the temporary folder is reached through a link.
                m_path = fs::canonical(p).string();
                return;
            }
        }
        ADD_FAILURE() << "cannot create a temporary folder";
    }
    ~TempDir() {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (it->is_directory(ec) && !it->is_symlink(ec))
                fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& rel) const { return m_path + "/" + rel; }

    // Creates a folder (with parents) below this one and returns its path.
    std::string MakeDir(const std::string& rel) const {
        fs::create_directories(m_path + "/" + rel);
        return m_path + "/" + rel;
    }
    // Writes a file (creating its folders) and returns its path.
    std::string WriteFile(const std::string& rel, const std::string& content) const {
        const fs::path p = m_path + "/" + rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

private:
    std::string m_path;
};

inline std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Changes the current folder for the life of the object.
class ScopedCwd {
public:
    explicit ScopedCwd(const std::string& path) : m_old(fs::current_path()) { fs::current_path(path); }
    ~ScopedCwd() {
        std::error_code ec;
        fs::current_path(m_old, ec);
    }

private:
    fs::path m_old;
};

// Sets (or, with null, unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            m_had = true;
            m_old = old;
        }
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_had)
            setenv(m_name.c_str(), m_old.c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::string m_old;
    bool m_had = false;
};

// Takes the place of DebugConsole and keeps every line written to it.
class ConsoleRecorder : public tagIConsole {
public:
    ConsoleRecorder() : m_saved(DebugConsole) { DebugConsole = this; }
    ~ConsoleRecorder() override { DebugConsole = m_saved; }
    bool Test(int, int) override { return true; }
    void Output(const char* format, ...) override {
        va_list args;
        va_start(args, format);
        char buffer[8192];
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        text += buffer;
    }
    void Clear() { text.clear(); }

    std::string text;

private:
    tagIConsole* m_saved;
};

}  // namespace wftest
