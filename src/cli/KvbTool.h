#pragma once

#include <QStringList>
#include <cstdio>

// The command-line tool: "kvb <command> [options]". Runs one command on the calling thread
// with the console message service (questions fail unless --yes) and returns the exit code.
// Tests call it in process with their own streams.
int RunKvb(const QStringList& args, FILE* out = stdout, FILE* err = stderr);
