// Test helper: puts a global back as it was when the guard was made, however
// the test ends (a failed assertion returns early), so one failure cannot
// cascade into the tests after it.
#pragma once

template <typename T>
class Restore {
public:
    explicit Restore(T& variable) : m_variable(variable), m_saved(variable) {}
    // Saves the variable, then gives it the value for the guard's lifetime.
    Restore(T& variable, const T& value) : Restore(variable) { variable = value; }
    ~Restore() { m_variable = m_saved; }
    Restore(const Restore&) = delete;
    Restore& operator=(const Restore&) = delete;

private:
    T& m_variable;
    T m_saved;
};

#include <cstdlib>
#include <optional>
#include <string>

// Sets an environment variable for the guard's lifetime and puts back what
// it was (or unsets it) afterwards.
class RestoreEnv {
public:
    RestoreEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_saved = old;
        setenv(name, value, 1);
    }
    ~RestoreEnv() {
        if (m_saved)
            setenv(m_name.c_str(), m_saved->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }
    RestoreEnv(const RestoreEnv&) = delete;
    RestoreEnv& operator=(const RestoreEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_saved;
};
