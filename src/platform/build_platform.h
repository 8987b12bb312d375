// The platform a program was built for, as its version texts name it ("Linux x86_64"): a literal,
// so that a version text can be one constant.
//
// Threads: any (a constant).
#pragma once

#if defined(__x86_64__)
#define PLATFORM_BUILT_FOR "Linux x86_64"
#elif defined(__aarch64__)
#define PLATFORM_BUILT_FOR "Linux aarch64"
#elif defined(__i386__)
#define PLATFORM_BUILT_FOR "Linux i386"
#else
#define PLATFORM_BUILT_FOR "Linux"
#endif
