// The part of zlib's interface that the library's gzip reader uses, for the web build,
// where the page decompresses gzip input before the library sees it (see
// app/web/cmake/FindZLIB.cmake). Every call fails: gzopen returns null.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define Z_OK 0
#define Z_ERRNO (-1)

typedef struct lumarel_gz_file *gzFile;

gzFile gzopen(const char *path, const char *mode);
int gzread(gzFile file, void *buffer, unsigned length);
const char *gzerror(gzFile file, int *code);
int gzclose(gzFile file);

#ifdef __cplusplus
}
#endif
