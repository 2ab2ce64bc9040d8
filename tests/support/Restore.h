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
