// Tests that are about the Linux side of the operating system, or that need a program the
// Windows build does not have, skip themselves there and say why; the test log then names
// each of them with its reason.
#pragma once

#include <gtest/gtest.h>

#ifdef _WIN32
#define LMV_LINUX_ONLY(reason) GTEST_SKIP() << "Linux only: " << (reason)
#else
#define LMV_LINUX_ONLY(reason) static_cast<void>(reason)
#endif
