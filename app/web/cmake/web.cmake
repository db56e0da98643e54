# Settings of the web build (emcmake, make web), read by the root CMakeLists.txt before the
# library: WebAssembly SIMD for the kernels' SSE2 path, pthreads for the threaded variant,
# and the zlib and libzstd stand-ins of FindZLIB.cmake and Findzstd.cmake beside this file.
option(LUMAREL_WEB_THREADS "Web build: the threaded variant (pthreads, needs cross-origin isolation)" OFF)
option(LUMAREL_WEB_SIMD "Web build: WebAssembly SIMD (the kernels' SSE2 path)" ON)

list(APPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR})
if(LUMAREL_WEB_SIMD)
  # Emscripten's emmintrin.h maps each SSE2 intrinsic the kernels use onto one or two
  # WebAssembly SIMD instructions.
  add_compile_options(-msimd128 -msse2)
endif()
if(LUMAREL_WEB_THREADS)
  add_compile_options(-pthread)
  add_link_options(-pthread)
endif()
