// The part of zlib's interface that the library's gzip reader and writer use, for the web
// build, where the page decompresses gzip input before the library sees it (see
// app/web/cmake/FindZLIB.cmake). A stream can be set up, but inflate refuses every
// byte, so gzip input that still reaches the library is refused with the reason; deflate
// cannot even be set up (a page writes no files).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned char Bytef;
typedef unsigned int uInt;
typedef unsigned long uLong;

typedef struct z_stream_s {
  Bytef *next_in;
  uInt avail_in;
  uLong total_in;
  Bytef *next_out;
  uInt avail_out;
  uLong total_out;
  const char *msg;
} z_stream;

#define Z_NO_FLUSH 0
#define Z_FINISH 4
#define Z_DEFLATED 8
#define Z_DEFAULT_STRATEGY 0
#define Z_MEM_ERROR (-4)
#define Z_OK 0
#define Z_STREAM_END 1
#define Z_DATA_ERROR (-3)
#define Z_BUF_ERROR (-5)

int inflateInit2(z_stream *stream, int window_bits);
int inflate(z_stream *stream, int flush);
int inflateReset(z_stream *stream);
int inflateEnd(z_stream *stream);
int deflateInit2(z_stream *stream, int level, int method, int window_bits, int mem_level,
                 int strategy);
int deflate(z_stream *stream, int flush);
int deflateEnd(z_stream *stream);

#ifdef __cplusplus
}
#endif
