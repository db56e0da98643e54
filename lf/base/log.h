// Library messages written as they stand, without lfError's "Error: " and newline: the
// few reports whose text goes straight to a stream (the index-table builder's).
#pragma once

#include <cstdio>

// Keeps `text` among the calling thread's reports (lf/status.h) and writes it to
// `stream` unless error output is off (lfSetErrorOutput, lfSetThreadErrorOutput).
void lfDirectReport(FILE *stream, const char *text);
