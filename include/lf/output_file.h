// Files that are replaced only by a whole new file, and that leave nothing behind when a
// write fails or the process is ended: every file the library, the tools and the viewer
// write (LIF files, PNG and PFM images, raw frames, the viewer's lists) goes through this.
//
//     LFOutputFile out{};
//     if (!lfOutputOpen(&out, "view.png"))
//       return report(out.error);             // "view.png: Permission denied"
//     ... write to out.stream (binary, seekable) ...
//     if (!lfOutputCommit(&out))              // or lfOutputDiscard(&out) to give up
//       return report(out.error);             // "view.png: No space left on device"
//
// The new file is made in the target's folder, where its rename replaces the target in
// one step: an existing file stays as it was until then, whatever happens to the write.
// Where the file system allows it (Linux O_TMPFILE: ext4, XFS, Btrfs, tmpfs, ...) the new
// file has no name at all until it is complete, so no signal, not even SIGKILL, can leave
// it behind. Elsewhere it is named ".NAME.lumarel-XXXXXX" beside the target, held locked
// while it is written, and removed by handlers of SIGINT, SIGTERM and SIGHUP (set by a
// write for each of them whose action is still the default, ending the process: a handler
// the program set itself stays and runs instead, never chained to ours, and a signal it
// ignores stays ignored) or by the next write into the same folder, which
// removes every such file no running writer holds. A target that is a symbolic link is
// written through: the file it names is replaced, the link stays.
//
// LUMAREL_TEMP_FILES=named in the environment makes every output use a named temporary
// file, as on a file system without O_TMPFILE (for tests of that path).
#pragma once

#include <cstdio>

struct LFOutputFile {
  FILE *stream;     // the file being written (binary, seekable); null when not open
                    // (the record must not be copied while it is open)
  char error[1024]; // after a failure: "NAME: REASON" (NAME as the caller gave it)
  int reason;       // after a failure: the reason as an errno value
  // The writer's own state.
  int fd;                    // the new file's descriptor
  struct LFOutputSink *sink; // what the stream writes through: the descriptor, the first error
  int slot;                  // its entry among the files removed on a signal, -1 when none
  char *temporary;           // its name while it has one (malloc), null when it has none
  char *target;              // the file it replaces (symbolic links followed; malloc)
  char *name;                // the name messages give (malloc)
};

// Starts a new file that will replace `path`. False, with out->error naming `path` and
// the reason, when the folder cannot take a new file or an existing `path` may not be
// written (nothing is made then). Sweeps the folder of temporary files that ended
// writers left (see above). `out` must be zero-initialised or closed.
bool lfOutputOpen(LFOutputFile *out, const char *path);
// Finishes the file: flushes and syncs it and puts it in place of its target. False, with
// out->error naming the file and the reason, when any write, the sync or the replacement
// failed; the target then is as it was and nothing of the new file is left. The stream is
// closed either way.
bool lfOutputCommit(LFOutputFile *out);
// Gives the new file up: closed and removed, the target as it was. Does nothing for a
// closed or zero-initialised record.
void lfOutputDiscard(LFOutputFile *out);

// The reason (an errno value) of the first write to out->stream that failed; 0 while none
// has. stdio's ferror tells only that one failed.
int lfOutputFailure(const LFOutputFile *out);

// Writes the `size` bytes at `data` as the whole new content of `path` through an output
// file. False with *error (a buffer of error_size bytes) holding out.error's message.
bool lfWriteWholeFile(const char *path, const void *data, size_t size, char *error,
                      size_t error_size);
