// How this program's heap is set up before any work.
#pragma once

namespace ostrel::dump {

// Prepares the heap for an analysis that writes many megabytes: freed memory is kept
// for the next file instead of being handed back and faulted in again, and the heap
// asks for transparent huge pages. Where first touches of memory are dear (a virtual
// machine takes several microseconds for each 4 KB page) this halves the time of a
// run. Does nothing under the sanitizers, whose allocator is their own, or when
// OSTREL_PLAIN_HEAP is set.
void SetUpHeap();

// The same for the heap of the calling thread, which the C library keeps apart from
// the main one; called first thing by the program's worker threads.
void SetUpThreadHeap();

}  // namespace ostrel::dump
