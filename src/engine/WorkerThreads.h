#pragma once

// How many threads compress, test or restore: requested when it is positive, else
// KAVOREN_WORKER_THREADS when set (a user who wants to keep cores free for other work, and the
// tests, choose with it), else one per core.
int WorkerThreadCount(int requested = 0);
