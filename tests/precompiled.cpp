// Intentionally empty: the target that precompiles GoogleTest's header for every test needs one
// file of its own to compile (tests/CMakeLists.txt, tokenstamp_gtest_pch).
