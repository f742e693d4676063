/*
 * Keeps one cancel token per thread: each scope remembers the thread's current token, puts its own
 * in, and restores the remembered one when it ends, so scopes nest.
 */
#include "resolve/fetch_cancel.h"

namespace morvalin {
namespace {

thread_local CancelToken* current_token = nullptr;

}  // namespace

ScopedFetchCancel::ScopedFetchCancel(CancelToken& token) : outer_(current_token) { current_token = &token; }

ScopedFetchCancel::~ScopedFetchCancel() { current_token = outer_; }

CancelToken* CurrentFetchCancel() { return current_token; }

}  // namespace morvalin
