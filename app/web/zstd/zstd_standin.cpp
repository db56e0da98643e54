// The web build's libzstd stand-in: the page hands the library only decompressed bytes, so
// a Zstandard frame that still reaches it is refused here, saying why.
#include "zstd.h"

namespace {

constexpr size_t kRefused = size_t(-1);
int g_context; // the one context handed out: nothing is kept in it

} // namespace

extern "C" {

unsigned ZSTD_isError(size_t code) { return code == kRefused; }

const char *ZSTD_getErrorName(size_t) {
  return "this build reads no Zstandard: the page decompresses it before loading";
}

ZSTD_DCtx *ZSTD_createDCtx(void) { return reinterpret_cast<ZSTD_DCtx *>(&g_context); }

size_t ZSTD_freeDCtx(ZSTD_DCtx *) { return 0; }

size_t ZSTD_DCtx_setParameter(ZSTD_DCtx *, ZSTD_dParameter, int) { return 0; }

size_t ZSTD_decompressStream(ZSTD_DCtx *, ZSTD_outBuffer *, ZSTD_inBuffer *) { return kRefused; }

ZSTD_CCtx *ZSTD_createCCtx(void) { return nullptr; }

size_t ZSTD_freeCCtx(ZSTD_CCtx *) { return 0; }

size_t ZSTD_CCtx_setParameter(ZSTD_CCtx *, ZSTD_cParameter, int) { return kRefused; }

size_t ZSTD_CCtx_setPledgedSrcSize(ZSTD_CCtx *, unsigned long long) { return kRefused; }

size_t ZSTD_compressStream2(ZSTD_CCtx *, ZSTD_outBuffer *, ZSTD_inBuffer *, ZSTD_EndDirective) {
  return kRefused;
}

size_t ZSTD_CStreamOutSize(void) { return 1; }

size_t ZSTD_compressBound(size_t size) { return size; }

size_t ZSTD_compress2(ZSTD_CCtx *, void *, size_t, const void *, size_t) { return kRefused; }

} // extern "C"
