// The part of libzstd's interface that the library's Zstandard reader and writer use, for
// the web build, where the page decompresses .lif.zst input before the library sees it
// (see app/web/cmake/Findzstd.cmake). A context can be made, but every frame is refused
// with the reason, and nothing can be compressed (a page writes no files).
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ZSTD_MAGICNUMBER 0xFD2FB528
#define ZSTD_MAGIC_SKIPPABLE_START 0x184D2A50
#define ZSTD_MAGIC_SKIPPABLE_MASK 0xFFFFFFF0

typedef struct ZSTD_DCtx_s ZSTD_DCtx;
typedef struct ZSTD_CCtx_s ZSTD_CCtx;
typedef struct ZSTD_inBuffer_s {
  const void *src;
  size_t size;
  size_t pos;
} ZSTD_inBuffer;
typedef struct ZSTD_outBuffer_s {
  void *dst;
  size_t size;
  size_t pos;
} ZSTD_outBuffer;
typedef enum { ZSTD_d_windowLogMax = 100 } ZSTD_dParameter;
typedef enum {
  ZSTD_c_compressionLevel = 100,
  ZSTD_c_windowLog = 101,
  ZSTD_c_enableLongDistanceMatching = 160,
  ZSTD_c_contentSizeFlag = 200,
  ZSTD_c_checksumFlag = 201
} ZSTD_cParameter;
typedef enum { ZSTD_e_continue = 0, ZSTD_e_end = 2 } ZSTD_EndDirective;

unsigned ZSTD_isError(size_t code);
const char *ZSTD_getErrorName(size_t code);
ZSTD_DCtx *ZSTD_createDCtx(void);
size_t ZSTD_freeDCtx(ZSTD_DCtx *dctx);
size_t ZSTD_DCtx_setParameter(ZSTD_DCtx *dctx, ZSTD_dParameter param, int value);
size_t ZSTD_decompressStream(ZSTD_DCtx *dctx, ZSTD_outBuffer *output, ZSTD_inBuffer *input);
ZSTD_CCtx *ZSTD_createCCtx(void);
size_t ZSTD_freeCCtx(ZSTD_CCtx *cctx);
size_t ZSTD_CCtx_setParameter(ZSTD_CCtx *cctx, ZSTD_cParameter param, int value);
size_t ZSTD_CCtx_setPledgedSrcSize(ZSTD_CCtx *cctx, unsigned long long size);
size_t ZSTD_compressStream2(ZSTD_CCtx *cctx, ZSTD_outBuffer *output, ZSTD_inBuffer *input,
                            ZSTD_EndDirective end);
size_t ZSTD_CStreamOutSize(void);
size_t ZSTD_compressBound(size_t size);
size_t ZSTD_compress2(ZSTD_CCtx *cctx, void *dst, size_t capacity, const void *src, size_t size);

#ifdef __cplusplus
}
#endif
