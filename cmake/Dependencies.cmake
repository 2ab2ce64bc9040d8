# Every library the runner uses is looked up here, even before code uses it,
# so that a missing install step fails the configure step at once.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(WF_DEPS REQUIRED IMPORTED_TARGET
  zlib
  libpng
  libjpeg
  libzip
  json-c
  vorbisidec
  ogg
  openal
  freealut
  libmpg123
  freetype2
  sdl2
  gl
  egl
  glslang
  spirv-cross-c-shared
  libcurl
  libffi
)

# giflib and Box2D ship no pkg-config file.
find_library(GIF_LIBRARY NAMES gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
find_package(box2d REQUIRED)

if(WF_TESTS)
  find_package(GTest REQUIRED)
endif()
if(WF_BENCH)
  find_package(benchmark REQUIRED)
endif()

add_library(wf_deps INTERFACE)
target_link_libraries(wf_deps INTERFACE PkgConfig::WF_DEPS ${GIF_LIBRARY} box2d::box2d Threads::Threads ${CMAKE_DL_LIBS})
target_include_directories(wf_deps INTERFACE ${GIF_INCLUDE_DIR})
