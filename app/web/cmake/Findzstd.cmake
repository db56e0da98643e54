# libzstd for the web build. Debian ships libzstd built for the machine only; the page
# instead decompresses .lif.zst input in JavaScript before the library sees the file
# (app/web/site/page.js). The library still links its Zstandard reader and writer, so
# this gives it a stand-in that refuses every frame, saying why.
if(NOT TARGET zstd::libzstd_shared)
  add_library(lumarel_zstd_standin STATIC ${CMAKE_CURRENT_LIST_DIR}/../zstd/zstd_standin.cpp)
  target_include_directories(lumarel_zstd_standin PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../zstd)
  add_library(zstd::libzstd_shared ALIAS lumarel_zstd_standin)
endif()
set(zstd_FOUND TRUE)
