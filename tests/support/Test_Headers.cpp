// The owner of the test programs' precompiled header (GoogleTest and the
// shared test-support headers, listed in tests/CMakeLists.txt); it holds no
// code of its own.
