# zlib for the web build. Emscripten's zlib port is downloaded on first use, and nothing
# is downloaded here; the page instead decompresses gzip input with the browser's
# DecompressionStream before the library sees the file. The library still links its gzip
# reader, so this gives it a stand-in that refuses every gzip byte, saying why.
if(NOT TARGET ZLIB::ZLIB)
  add_library(lumarel_zlib_standin STATIC ${CMAKE_CURRENT_LIST_DIR}/../zlib/zlib_standin.cpp)
  target_include_directories(lumarel_zlib_standin PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../zlib)
  add_library(ZLIB::ZLIB ALIAS lumarel_zlib_standin)
endif()
set(ZLIB_FOUND TRUE)
