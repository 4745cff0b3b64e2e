// How many threads the engine's work on files uses at once.
#pragma once

// The number of threads for hashing and copying: the environment variable
// HALVORN_THREADS when it holds a number from 1 to 64, else the cores this
// process may run on (where the system tells them: those of its CPU
// affinity, so a process held to two cores starts no more threads than it
// can run), at most 8.
unsigned defaultThreads();

// The number of threads for reads that come from the device (a copy's
// read-back with its cached pages dropped): they mostly wait for the device,
// which serves many small reads at once far sooner than one after another,
// so more of them than cores keep it busy. HALVORN_THREADS when it holds a
// number from 1 to 64, else 16, or defaultThreads() when that is more.
unsigned deviceReadThreads();
