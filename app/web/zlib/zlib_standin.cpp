// The web build's zlib stand-in: the page hands the library only decompressed bytes, so
// gzip input that still reaches it is refused here, saying why.
#include "zlib.h"

extern "C" {

int inflateInit2(z_stream *stream, int) {
  stream->msg = nullptr;
  return Z_OK;
}

int inflate(z_stream *stream, int) {
  stream->msg = "this build reads no gzip: the page decompresses it before loading";
  return Z_DATA_ERROR;
}

int inflateReset(z_stream *) { return Z_OK; }

int inflateEnd(z_stream *) { return Z_OK; }

int deflateInit2(z_stream *stream, int, int, int, int, int) {
  stream->msg = "this build writes no gzip";
  return Z_MEM_ERROR;
}

int deflate(z_stream *, int) { return Z_MEM_ERROR; }

int deflateEnd(z_stream *) { return Z_OK; }

} // extern "C"
