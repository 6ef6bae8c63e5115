// Linux calls the front-end uses that this emscripten's C library lacks;
// included ahead of every source of the page's worker.
#pragma once

#include <stddef.h>
#include <sys/types.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

#ifdef __cplusplus
extern "C" {
#endif
int renameat2(int old_dir, const char* old_path, int new_dir, const char* new_path, unsigned flags);
#ifdef __cplusplus
}
#endif
