// How many threads the engine's work on files uses at once.
#pragma once

// The number of threads for hashing and copying: the environment variable
// HALVORN_THREADS when it holds a number from 1 to 64, else the machine's
// cores, at most 8.
unsigned defaultThreads();
